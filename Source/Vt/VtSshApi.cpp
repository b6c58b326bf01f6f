/*
 * Fills the table of libssh function pointers once and hands the same constant table to every
 * caller. VtSsh first calls VtCrypto, then opens the shared library and resolves the entries one
 * by one into a local struct, which becomes the static table only when the whole sequence has
 * succeeded. Callers reach libssh through the returned reference, so both the loading time and a
 * loading error fall on whoever calls first.
 */
#include "VtSshApi.h"

#include "VtCryptoApi.h"
#include "VtDynLoad.h"

const TVtSshApi& VtSsh()
{
  // The language runs this initialiser once, and threads that arrive meanwhile wait for it. When
  // it throws, the static stays uninitialised and the next call tries the whole load again.
  static const TVtSshApi api = [] {
    // OpenSSL first, without its exit-time clean-up (VtCryptoApi.h): a
    // connection thread still closing its session at exit encrypts.
    VtCrypto();
    // The members start out indeterminate, so a function added to the struct needs its own resolve
    // line below; without one the table would carry a garbage pointer, and the code would still
    // compile.
    TVtSshApi a;
    // The 4 is the library's ABI number; it must agree with the libssh headers that give the
    // pointers their types.
    const TVtDynLib lib("libssh.so.4");
    VT_DYN_RESOLVE(lib, a, ssh_new);
    VT_DYN_RESOLVE(lib, a, ssh_free);
    VT_DYN_RESOLVE(lib, a, ssh_options_set);
    VT_DYN_RESOLVE(lib, a, ssh_connect);
    VT_DYN_RESOLVE(lib, a, ssh_disconnect);
    VT_DYN_RESOLVE(lib, a, ssh_silent_disconnect);
    VT_DYN_RESOLVE(lib, a, ssh_is_connected);
    VT_DYN_RESOLVE(lib, a, ssh_get_error);
    VT_DYN_RESOLVE(lib, a, ssh_get_error_code);
    VT_DYN_RESOLVE(lib, a, ssh_get_server_publickey);
    VT_DYN_RESOLVE(lib, a, ssh_get_serverbanner);
    VT_DYN_RESOLVE(lib, a, ssh_get_issue_banner);
    VT_DYN_RESOLVE(lib, a, ssh_get_kex_algo);
    VT_DYN_RESOLVE(lib, a, ssh_get_cipher_in);
    VT_DYN_RESOLVE(lib, a, ssh_get_cipher_out);
    VT_DYN_RESOLVE(lib, a, ssh_get_hmac_in);
    VT_DYN_RESOLVE(lib, a, ssh_get_hmac_out);
    VT_DYN_RESOLVE(lib, a, ssh_key_free);
    VT_DYN_RESOLVE(lib, a, ssh_key_type);
    VT_DYN_RESOLVE(lib, a, ssh_key_type_to_char);
    VT_DYN_RESOLVE(lib, a, ssh_key_is_private);
    VT_DYN_RESOLVE(lib, a, ssh_get_publickey_hash);
    VT_DYN_RESOLVE(lib, a, ssh_clean_pubkey_hash);
    VT_DYN_RESOLVE(lib, a, ssh_string_free_char);
    VT_DYN_RESOLVE(lib, a, ssh_pki_import_privkey_file);
    VT_DYN_RESOLVE(lib, a, ssh_pki_import_pubkey_file);
    VT_DYN_RESOLVE(lib, a, ssh_pki_export_privkey_to_pubkey);
    VT_DYN_RESOLVE(lib, a, ssh_pki_export_pubkey_base64);
    VT_DYN_RESOLVE(lib, a, ssh_pki_generate);
    VT_DYN_RESOLVE(lib, a, ssh_pki_export_privkey_base64);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_none);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_list);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_try_publickey);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_publickey);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_agent);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_password);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_kbdint);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_kbdint_getnprompts);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_kbdint_getname);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_kbdint_getinstruction);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_kbdint_getprompt);
    VT_DYN_RESOLVE(lib, a, ssh_userauth_kbdint_setanswer);
    VT_DYN_RESOLVE(lib, a, ssh_channel_new);
    VT_DYN_RESOLVE(lib, a, ssh_channel_free);
    VT_DYN_RESOLVE(lib, a, ssh_channel_open_session);
    VT_DYN_RESOLVE(lib, a, ssh_channel_request_subsystem);
    VT_DYN_RESOLVE(lib, a, ssh_channel_read_timeout);
    VT_DYN_RESOLVE(lib, a, ssh_channel_write);
    VT_DYN_RESOLVE(lib, a, ssh_channel_send_eof);
    VT_DYN_RESOLVE(lib, a, ssh_channel_close);
    VT_DYN_RESOLVE(lib, a, ssh_channel_is_open);
    VT_DYN_RESOLVE(lib, a, ssh_channel_is_eof);
    VT_DYN_RESOLVE(lib, a, sftp_new);
    VT_DYN_RESOLVE(lib, a, sftp_init);
    VT_DYN_RESOLVE(lib, a, sftp_free);
    VT_DYN_RESOLVE(lib, a, sftp_get_error);
    return a;
  }();
  return api;
}
