/*
 * Fills one process-wide table of pointers to OpenSSL functions from libcrypto.so.3 the first time
 * VtCrypto is called, and hands the same table to later callers. One initialiser opens the
 * library, looks the names up and starts OpenSSL partway through, once the function for that has
 * been resolved. The table is the only state and does not change after it is built, so threads
 * share it without a lock. A lookup that raises leaves no table behind, and a later call starts
 * again from the beginning.
 */
#include "VtCryptoApi.h"

#include "VtDynLoad.h"

const TVtCryptoApi& VtCrypto()
{
  // The language lets one thread run this initialiser while others that arrive wait for it. When
  // it throws, the static counts as not initialised and the next call repeats the whole of it.
  // Nothing in here may call VtCrypto, since entering the initialiser again from the same thread
  // is undefined.
  static const TVtCryptoApi api = [] {
    // The members start with indeterminate values, not null. A function added to TVtCryptoApi
    // therefore needs a line here as well, or a call through it jumps to a garbage address.
    TVtCryptoApi a;
    // The pointers taken below outlive this local object, so they depend on the library staying
    // mapped after it is destroyed. The file name carries the major version: the signatures in the
    // table come from the OpenSSL headers at compile time and have to match that library's ABI.
    const TVtDynLib lib("libcrypto.so.3");
    // Member and exported symbol share one name, so only real functions can be listed. A macro
    // such as OPENSSL_free has no symbol to look up.
    VT_DYN_RESOLVE(lib, a, BIO_free);
    VT_DYN_RESOLVE(lib, a, BIO_new_mem_buf);
    VT_DYN_RESOLVE(lib, a, CRYPTO_free);
    VT_DYN_RESOLVE(lib, a, CRYPTO_memcmp);
    VT_DYN_RESOLVE(lib, a, ERR_clear_error);
    VT_DYN_RESOLVE(lib, a, ERR_error_string_n);
    VT_DYN_RESOLVE(lib, a, ERR_get_error);
    VT_DYN_RESOLVE(lib, a, EVP_CIPHER_CTX_ctrl);
    VT_DYN_RESOLVE(lib, a, EVP_CIPHER_CTX_free);
    VT_DYN_RESOLVE(lib, a, EVP_CIPHER_CTX_new);
    VT_DYN_RESOLVE(lib, a, EVP_DecryptFinal_ex);
    VT_DYN_RESOLVE(lib, a, EVP_DecryptInit_ex);
    VT_DYN_RESOLVE(lib, a, EVP_DecryptUpdate);
    VT_DYN_RESOLVE(lib, a, EVP_DigestVerifyFinal);
    VT_DYN_RESOLVE(lib, a, EVP_DigestVerifyInit);
    VT_DYN_RESOLVE(lib, a, EVP_DigestVerifyUpdate);
    VT_DYN_RESOLVE(lib, a, EVP_EncryptFinal_ex);
    VT_DYN_RESOLVE(lib, a, EVP_EncryptInit_ex);
    VT_DYN_RESOLVE(lib, a, EVP_EncryptUpdate);
    VT_DYN_RESOLVE(lib, a, EVP_MD_CTX_free);
    VT_DYN_RESOLVE(lib, a, EVP_MD_CTX_new);
    VT_DYN_RESOLVE(lib, a, EVP_PKEY_free);
    VT_DYN_RESOLVE(lib, a, EVP_PBE_scrypt);
    VT_DYN_RESOLVE(lib, a, EVP_aes_256_gcm);
    VT_DYN_RESOLVE(lib, a, EVP_sha256);
    // Has to be resolved before the initialisation call below, which goes through the table still
    // being built.
    VT_DYN_RESOLVE(lib, a, OPENSSL_init_crypto);
    VT_DYN_RESOLVE(lib, a, OPENSSL_sk_new_null);
    VT_DYN_RESOLVE(lib, a, OPENSSL_sk_num);
    VT_DYN_RESOLVE(lib, a, OPENSSL_sk_pop_free);
    VT_DYN_RESOLVE(lib, a, OPENSSL_sk_push);
    VT_DYN_RESOLVE(lib, a, OPENSSL_sk_value);
    VT_DYN_RESOLVE(lib, a, OBJ_obj2nid);
    VT_DYN_RESOLVE(lib, a, PEM_read_bio_PUBKEY);
    VT_DYN_RESOLVE(lib, a, PEM_read_bio_X509);
    VT_DYN_RESOLVE(lib, a, RAND_bytes);
    VT_DYN_RESOLVE(lib, a, X509_STORE_CTX_free);
    VT_DYN_RESOLVE(lib, a, X509_STORE_CTX_get0_param);
    VT_DYN_RESOLVE(lib, a, X509_STORE_CTX_get_error);
    VT_DYN_RESOLVE(lib, a, X509_STORE_CTX_init);
    VT_DYN_RESOLVE(lib, a, X509_STORE_CTX_new);
    VT_DYN_RESOLVE(lib, a, X509_STORE_CTX_set_error);
    VT_DYN_RESOLVE(lib, a, X509_STORE_CTX_set_default);
    VT_DYN_RESOLVE(lib, a, X509_STORE_CTX_set_verify_cb);
    VT_DYN_RESOLVE(lib, a, X509_STORE_free);
    VT_DYN_RESOLVE(lib, a, X509_STORE_new);
    VT_DYN_RESOLVE(lib, a, X509_STORE_set_default_paths);
    VT_DYN_RESOLVE(lib, a, X509_STORE_up_ref);
    VT_DYN_RESOLVE(lib, a, X509_VERIFY_PARAM_set1_host);
    VT_DYN_RESOLVE(lib, a, X509_VERIFY_PARAM_set1_ip_asc);
    VT_DYN_RESOLVE(lib, a, X509_VERIFY_PARAM_set_hostflags);
    VT_DYN_RESOLVE(lib, a, X509_free);
    VT_DYN_RESOLVE(lib, a, X509_get_default_cert_dir);
    VT_DYN_RESOLVE(lib, a, X509_get_default_cert_dir_env);
    VT_DYN_RESOLVE(lib, a, X509_get_default_cert_file);
    VT_DYN_RESOLVE(lib, a, X509_get_default_cert_file_env);
    VT_DYN_RESOLVE(lib, a, X509_verify_cert);
    VT_DYN_RESOLVE(lib, a, d2i_X509);
    VT_DYN_RESOLVE(lib, a, i2d_X509);
    // Initialised here, before libcurl or anything else can, without the
    // clean-up OpenSSL would register to run at exit: that clean-up drops the
    // key whose destructor frees each thread's error state, so a connection
    // thread still serving then (threads are joined by static destructors,
    // after exit handlers) lost its state. Without it a thread's state is
    // freed when the thread ends, and the library's own memory is simply
    // left to the process's end.
    a.OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // Lookups may stand on either side of the initialisation call, apart from OPENSSL_init_crypto
    // itself. If one of these raises, OpenSSL is already initialised, and the repeated call at the
    // next attempt finds nothing left to do.
    VT_DYN_RESOLVE(lib, a, EVP_Digest);
    VT_DYN_RESOLVE(lib, a, EVP_DigestInit_ex);
    VT_DYN_RESOLVE(lib, a, EVP_DigestUpdate);
    VT_DYN_RESOLVE(lib, a, EVP_DigestFinal_ex);
    VT_DYN_RESOLVE(lib, a, EVP_PKEY_up_ref);
    VT_DYN_RESOLVE(lib, a, PEM_read_bio_PrivateKey);
    VT_DYN_RESOLVE(lib, a, d2i_AutoPrivateKey);
    VT_DYN_RESOLVE(lib, a, PKCS12_free);
    VT_DYN_RESOLVE(lib, a, PKCS12_parse);
    VT_DYN_RESOLVE(lib, a, PKCS12_verify_mac);
    VT_DYN_RESOLVE(lib, a, d2i_PKCS12);
    VT_DYN_RESOLVE(lib, a, PKCS7_add_certificate);
    VT_DYN_RESOLVE(lib, a, PKCS7_content_new);
    VT_DYN_RESOLVE(lib, a, PKCS7_free);
    VT_DYN_RESOLVE(lib, a, PKCS7_new);
    VT_DYN_RESOLVE(lib, a, PKCS7_set_type);
    VT_DYN_RESOLVE(lib, a, d2i_PKCS7);
    VT_DYN_RESOLVE(lib, a, i2d_PKCS7);
    VT_DYN_RESOLVE(lib, a, X509_STORE_CTX_get0_cert);
    VT_DYN_RESOLVE(lib, a, X509_STORE_CTX_get0_untrusted);
    VT_DYN_RESOLVE(lib, a, X509_check_private_key);
    VT_DYN_RESOLVE(lib, a, X509_up_ref);
    VT_DYN_RESOLVE(lib, a, X509_get_subject_name);
    VT_DYN_RESOLVE(lib, a, X509_get_issuer_name);
    VT_DYN_RESOLVE(lib, a, X509_NAME_get_index_by_NID);
    VT_DYN_RESOLVE(lib, a, X509_NAME_get_entry);
    VT_DYN_RESOLVE(lib, a, X509_NAME_ENTRY_get_data);
    VT_DYN_RESOLVE(lib, a, ASN1_STRING_to_UTF8);
    VT_DYN_RESOLVE(lib, a, ASN1_STRING_get0_data);
    VT_DYN_RESOLVE(lib, a, ASN1_STRING_length);
    VT_DYN_RESOLVE(lib, a, ASN1_TIME_to_tm);
    VT_DYN_RESOLVE(lib, a, X509_get0_notBefore);
    VT_DYN_RESOLVE(lib, a, X509_get0_notAfter);
    VT_DYN_RESOLVE(lib, a, X509_get_serialNumber);
    VT_DYN_RESOLVE(lib, a, EVP_md5);
    VT_DYN_RESOLVE(lib, a, EVP_sha1);
    VT_DYN_RESOLVE(lib, a, EVP_PKEY_Q_keygen);
    VT_DYN_RESOLVE(lib, a, X509_new);
    VT_DYN_RESOLVE(lib, a, X509_set_version);
    VT_DYN_RESOLVE(lib, a, X509_set_pubkey);
    VT_DYN_RESOLVE(lib, a, X509_set_issuer_name);
    VT_DYN_RESOLVE(lib, a, X509_getm_notBefore);
    VT_DYN_RESOLVE(lib, a, X509_getm_notAfter);
    VT_DYN_RESOLVE(lib, a, X509_gmtime_adj);
    VT_DYN_RESOLVE(lib, a, ASN1_TIME_set);
    VT_DYN_RESOLVE(lib, a, ASN1_STRING_set);
    VT_DYN_RESOLVE(lib, a, X509_NAME_add_entry_by_NID);
    VT_DYN_RESOLVE(lib, a, X509V3_set_ctx);
    VT_DYN_RESOLVE(lib, a, X509V3_EXT_nconf_nid);
    VT_DYN_RESOLVE(lib, a, X509_add_ext);
    VT_DYN_RESOLVE(lib, a, X509_EXTENSION_free);
    VT_DYN_RESOLVE(lib, a, X509_sign);
    VT_DYN_RESOLVE(lib, a, PKCS12_create);
    VT_DYN_RESOLVE(lib, a, i2d_PKCS12);
    VT_DYN_RESOLVE(lib, a, OPENSSL_cleanse);
    return a;
  }();
  // The table holds plain pointers and has no destructor to run at exit, so threads that static
  // destructors are still waiting for can go on calling through it.
  return api;
}

