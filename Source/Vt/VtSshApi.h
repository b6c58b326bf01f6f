/*
 * Declares a struct of function pointers that mirrors a part of libssh's interface, and the
 * accessor that returns it filled. The libssh headers supply the types, constants and signatures,
 * while the addresses come at run time, so these declarations do not make the program link against
 * the library. A call reads like a plain libssh call with "VtSsh()." in front of it.
 */
#pragma once
// libssh, opened at the first SSH connection (VtDynLoad): the SSH sessions of
// the remote stores (key exchange, host keys, logins, channels, SFTP).

#include <libssh/libssh.h>
#include <libssh/sftp.h>

// libssh.so.4's functions, under their own names.
struct TVtSshApi {
  // decltype only inspects the declaration, so no link-time reference arises, and a pointer's type
  // follows the installed header. The leading "::" picks the global function; a bare name would
  // clash with the member being declared.
  decltype(&::ssh_new) ssh_new;
  decltype(&::ssh_free) ssh_free;
  decltype(&::ssh_options_set) ssh_options_set;
  decltype(&::ssh_connect) ssh_connect;
  decltype(&::ssh_disconnect) ssh_disconnect;
  decltype(&::ssh_silent_disconnect) ssh_silent_disconnect;
  decltype(&::ssh_is_connected) ssh_is_connected;
  decltype(&::ssh_get_error) ssh_get_error;
  decltype(&::ssh_get_error_code) ssh_get_error_code;
  // The caller owns the key handed out here and releases it with ssh_key_free.
  decltype(&::ssh_get_server_publickey) ssh_get_server_publickey;
  decltype(&::ssh_get_serverbanner) ssh_get_serverbanner;
  decltype(&::ssh_get_issue_banner) ssh_get_issue_banner;
  decltype(&::ssh_get_kex_algo) ssh_get_kex_algo;
  decltype(&::ssh_get_cipher_in) ssh_get_cipher_in;
  decltype(&::ssh_get_cipher_out) ssh_get_cipher_out;
  decltype(&::ssh_get_hmac_in) ssh_get_hmac_in;
  decltype(&::ssh_get_hmac_out) ssh_get_hmac_out;
  decltype(&::ssh_key_free) ssh_key_free;
  decltype(&::ssh_key_type) ssh_key_type;
  decltype(&::ssh_key_type_to_char) ssh_key_type_to_char;
  decltype(&::ssh_key_is_private) ssh_key_is_private;
  // Allocates the hash buffer, which ssh_clean_pubkey_hash releases.
  decltype(&::ssh_get_publickey_hash) ssh_get_publickey_hash;
  decltype(&::ssh_clean_pubkey_hash) ssh_clean_pubkey_hash;
  decltype(&::ssh_string_free_char) ssh_string_free_char;
  decltype(&::ssh_pki_import_privkey_file) ssh_pki_import_privkey_file;
  decltype(&::ssh_pki_import_pubkey_file) ssh_pki_import_pubkey_file;
  decltype(&::ssh_pki_export_privkey_to_pubkey) ssh_pki_export_privkey_to_pubkey;
  decltype(&::ssh_pki_export_pubkey_base64) ssh_pki_export_pubkey_base64;
  decltype(&::ssh_pki_generate) ssh_pki_generate;
  decltype(&::ssh_pki_export_privkey_base64) ssh_pki_export_privkey_base64;
  // Has to come before ssh_userauth_list: the server's answer to this request brings the list of
  // methods.
  decltype(&::ssh_userauth_none) ssh_userauth_none;
  decltype(&::ssh_userauth_list) ssh_userauth_list;
  decltype(&::ssh_userauth_try_publickey) ssh_userauth_try_publickey;
  decltype(&::ssh_userauth_publickey) ssh_userauth_publickey;
  decltype(&::ssh_userauth_agent) ssh_userauth_agent;
  decltype(&::ssh_userauth_password) ssh_userauth_password;
  // Gives SSH_AUTH_INFO while prompts wait; they are answered through
  // ssh_userauth_kbdint_setanswer and the call is repeated until another result comes.
  decltype(&::ssh_userauth_kbdint) ssh_userauth_kbdint;
  decltype(&::ssh_userauth_kbdint_getnprompts) ssh_userauth_kbdint_getnprompts;
  decltype(&::ssh_userauth_kbdint_getname) ssh_userauth_kbdint_getname;
  decltype(&::ssh_userauth_kbdint_getinstruction) ssh_userauth_kbdint_getinstruction;
  decltype(&::ssh_userauth_kbdint_getprompt) ssh_userauth_kbdint_getprompt;
  decltype(&::ssh_userauth_kbdint_setanswer) ssh_userauth_kbdint_setanswer;
  decltype(&::ssh_channel_new) ssh_channel_new;
  decltype(&::ssh_channel_free) ssh_channel_free;
  decltype(&::ssh_channel_open_session) ssh_channel_open_session;
  decltype(&::ssh_channel_request_subsystem) ssh_channel_request_subsystem;
  decltype(&::ssh_channel_read_timeout) ssh_channel_read_timeout;
  decltype(&::ssh_channel_write) ssh_channel_write;
  decltype(&::ssh_channel_send_eof) ssh_channel_send_eof;
  decltype(&::ssh_channel_close) ssh_channel_close;
  decltype(&::ssh_channel_is_open) ssh_channel_is_open;
  decltype(&::ssh_channel_is_eof) ssh_channel_is_eof;
  decltype(&::sftp_new) sftp_new;
  // Has to succeed on the session from sftp_new before files can be accessed through it.
  decltype(&::sftp_init) sftp_init;
  decltype(&::sftp_free) sftp_free;
  decltype(&::sftp_get_error) sftp_get_error;
};

// The table, loaded at the first call; raises EOSError naming the library
// when it cannot be loaded or lacks a function. Thread-safe.
const TVtSshApi& VtSsh();
