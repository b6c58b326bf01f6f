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
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
};

// libssl.so.3's functions that set up the TLS context libcurl hands over.
struct TVtSslApi {
  decltype(&::SSL_CTX_ctrl) SSL_CTX_ctrl;
  decltype(&::SSL_CTX_get0_param) SSL_CTX_get0_param;
  decltype(&::SSL_CTX_set_cert_store) SSL_CTX_set_cert_store;
  decltype(&::SSL_CTX_set_cert_verify_callback) SSL_CTX_set_cert_verify_callback;
  decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify;
};

// The tables, loaded at the first call; raise EOSError naming the library
// when it cannot be loaded or lacks a function. Thread-safe.
const TVtCurlApi& VtCurl();
const TVtSslApi& VtSsl();
