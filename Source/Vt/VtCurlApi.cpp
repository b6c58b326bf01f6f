/*
 * Builds two separate tables of function pointers, one for libcurl and one for libssl, each at the
 * first call of its own accessor. Both work as VtCrypto does: a static initialiser resolves the
 * names once, and a failed attempt is repeated by the next call. Only the libssl table depends on
 * another one, libcrypto's, which is loaded ahead of it.
 */
#include "VtCurlApi.h"

#include "VtCryptoApi.h"
#include "VtDynLoad.h"

const TVtCurlApi& VtCurl()
{
  static const TVtCurlApi api = [] {
    TVtCurlApi a;
    const TVtDynLib lib("libcurl.so.4");
    // The prefix is put before the member name to form the symbol, so global_init is looked up as
    // "curl_global_init". It is only resolved here, not called.
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", global_init);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", version_info);
    // This is curl_free, for memory that libcurl allocated, and not the C library's free.
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", free);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", easy_init);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", easy_cleanup);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", easy_reset);
    // Variadic, and calls through the table bypass the type-checking macro of curl's headers.
    // Callers must pass the exact type an option expects, such as 1L and not 1 for a long.
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", easy_setopt);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", easy_getinfo);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", easy_strerror);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", multi_init);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", multi_cleanup);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", multi_add_handle);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", multi_remove_handle);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", multi_perform);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", multi_info_read);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", multi_poll);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", multi_strerror);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", easy_nextheader);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", url);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", url_cleanup);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", url_set);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", url_get);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", slist_append);
    VT_DYN_RESOLVE_PREFIX(lib, a, "curl_", slist_free_all);
    return a;
  }();
  return api;
}

const TVtSslApi& VtSsl()
{
  static const TVtSslApi api = [] {
    // Called for its side effect: OpenSSL must be initialised with the flags chosen there before
    // libssl can do it with its defaults. If it raises, this table is not built either.
    VtCrypto();
    TVtSslApi a;
    const TVtDynLib lib("libssl.so.3");
    VT_DYN_RESOLVE(lib, a, SSL_CTX_ctrl);
    VT_DYN_RESOLVE(lib, a, SSL_CTX_get0_param);
    VT_DYN_RESOLVE(lib, a, SSL_CTX_set_cert_store);
    VT_DYN_RESOLVE(lib, a, SSL_CTX_set_cert_verify_callback);
    VT_DYN_RESOLVE(lib, a, SSL_CTX_set_verify);
    VT_DYN_RESOLVE(lib, a, SSL_CTX_free);
    VT_DYN_RESOLVE(lib, a, SSL_CTX_new);
    VT_DYN_RESOLVE(lib, a, SSL_CTX_set_options);
    VT_DYN_RESOLVE(lib, a, SSL_SESSION_free);
    VT_DYN_RESOLVE(lib, a, SSL_connect);
    VT_DYN_RESOLVE(lib, a, SSL_ctrl);
    VT_DYN_RESOLVE(lib, a, SSL_free);
    VT_DYN_RESOLVE(lib, a, SSL_get1_peer_certificate);
    VT_DYN_RESOLVE(lib, a, SSL_get1_session);
    VT_DYN_RESOLVE(lib, a, SSL_get_error);
    VT_DYN_RESOLVE(lib, a, SSL_get_peer_cert_chain);
    VT_DYN_RESOLVE(lib, a, SSL_new);
    VT_DYN_RESOLVE(lib, a, SSL_read);
    VT_DYN_RESOLVE(lib, a, SSL_session_reused);
    VT_DYN_RESOLVE(lib, a, SSL_set_fd);
    VT_DYN_RESOLVE(lib, a, SSL_set_session);
    VT_DYN_RESOLVE(lib, a, SSL_shutdown);
    VT_DYN_RESOLVE(lib, a, SSL_version);
    VT_DYN_RESOLVE(lib, a, SSL_write);
    VT_DYN_RESOLVE(lib, a, SSL_CTX_use_PrivateKey);
    VT_DYN_RESOLVE(lib, a, SSL_CTX_use_certificate);
    VT_DYN_RESOLVE(lib, a, TLS_client_method);
    return a;
  }();
  return api;
}
