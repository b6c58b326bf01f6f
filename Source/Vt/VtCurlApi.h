#pragma once
// libcurl and the part of OpenSSL's TLS library that the HTTP clients call,
// opened at the first download or connection (VtDynLoad). libssl is the one
// libcurl itself loads; the certificate functions come from libcrypto, which
// the program links.

#include <curl/curl.h>
#include <openssl/ssl.h>

// libcurl.so.4's functions, named without their "curl_" prefix.
struct TVtCurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_version_info) version_info;
  decltype(&::curl_free) free;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&::curl_easy_nextheader) easy_nextheader;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// libssl.so.3's functions that set up the TLS context libcurl hands over,
// and those our own protocol clients (FTPS) run their connections with.
// OpenSSL's macros over SSL_ctrl and SSL_CTX_ctrl (minimum version, server
// name) go through the table's ctrl members. Loading it loads libcrypto's
// table first, which initialises OpenSSL (VtCryptoApi.h).
struct TVtSslApi {
  decltype(&::SSL_CTX_ctrl) SSL_CTX_ctrl;
  decltype(&::SSL_CTX_get0_param) SSL_CTX_get0_param;
  decltype(&::SSL_CTX_set_cert_store) SSL_CTX_set_cert_store;
  decltype(&::SSL_CTX_set_cert_verify_callback) SSL_CTX_set_cert_verify_callback;
  decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify;
  decltype(&::SSL_CTX_free) SSL_CTX_free;
  decltype(&::SSL_CTX_new) SSL_CTX_new;
  decltype(&::SSL_CTX_set_options) SSL_CTX_set_options;
  decltype(&::SSL_SESSION_free) SSL_SESSION_free;
  decltype(&::SSL_connect) SSL_connect;
  decltype(&::SSL_ctrl) SSL_ctrl;
  decltype(&::SSL_free) SSL_free;
  decltype(&::SSL_get1_peer_certificate) SSL_get1_peer_certificate;
  decltype(&::SSL_get1_session) SSL_get1_session;
  decltype(&::SSL_get_error) SSL_get_error;
  decltype(&::SSL_get_peer_cert_chain) SSL_get_peer_cert_chain;
  decltype(&::SSL_new) SSL_new;
  decltype(&::SSL_read) SSL_read;
  decltype(&::SSL_session_reused) SSL_session_reused;
  decltype(&::SSL_set_fd) SSL_set_fd;
  decltype(&::SSL_set_session) SSL_set_session;
  decltype(&::SSL_shutdown) SSL_shutdown;
  decltype(&::SSL_version) SSL_version;
  decltype(&::SSL_write) SSL_write;
  decltype(&::SSL_CTX_use_PrivateKey) SSL_CTX_use_PrivateKey;
  decltype(&::SSL_CTX_use_certificate) SSL_CTX_use_certificate;
  decltype(&::TLS_client_method) TLS_client_method;
};

// The tables, loaded at the first call; raise EOSError naming the library
// when it cannot be loaded or lacks a function. Thread-safe.
const TVtCurlApi& VtCurl();
const TVtSslApi& VtSsl();
