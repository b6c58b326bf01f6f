#pragma once
// OpenSSL's libcrypto, opened at its first use (VtDynLoad): the profile
// secrets' encryption, the HTTPS client's certificate checks and the
// signature check of downloaded files (VtSignature.h) call it
// through this table, so a run that does neither never loads it.
//
// Its table initialises OpenSSL with OPENSSL_INIT_NO_ATEXIT before anything
// else can: OpenSSL's exit-time clean-up drops the key that frees each
// thread's state, and connection threads are joined by static destructors
// after the exit handlers (the sanitized build runs an HTTP test alone to see
// it). Secrets are wiped with explicit_bzero, which needs no libcrypto.

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/safestack.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

// libcrypto.so.3's functions under their own names. OpenSSL's macros over
// them (OPENSSL_free, the sk_X509_ stack helpers) call the table's
// CRYPTO_free and OPENSSL_sk_ functions instead.
struct TVtCryptoApi {
  decltype(&::BIO_free) BIO_free;
  decltype(&::BIO_new_mem_buf) BIO_new_mem_buf;
  decltype(&::CRYPTO_free) CRYPTO_free;
  decltype(&::CRYPTO_memcmp) CRYPTO_memcmp;
  decltype(&::ERR_clear_error) ERR_clear_error;
  decltype(&::ERR_error_string_n) ERR_error_string_n;
  decltype(&::ERR_get_error) ERR_get_error;
  decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl;
  decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
  decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
  decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex;
  decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex;
  decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate;
  decltype(&::EVP_DigestVerifyFinal) EVP_DigestVerifyFinal;
  decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit;
  decltype(&::EVP_DigestVerifyUpdate) EVP_DigestVerifyUpdate;
  decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex;
  decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex;
  decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
  decltype(&::EVP_PKEY_free) EVP_PKEY_free;
  decltype(&::EVP_PBE_scrypt) EVP_PBE_scrypt;
  decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm;
  decltype(&::EVP_sha256) EVP_sha256;
  decltype(&::OPENSSL_init_crypto) OPENSSL_init_crypto;
  decltype(&::OPENSSL_sk_new_null) OPENSSL_sk_new_null;
  decltype(&::OPENSSL_sk_num) OPENSSL_sk_num;
  decltype(&::OPENSSL_sk_pop_free) OPENSSL_sk_pop_free;
  decltype(&::OPENSSL_sk_push) OPENSSL_sk_push;
  decltype(&::OPENSSL_sk_value) OPENSSL_sk_value;
  decltype(&::OBJ_obj2nid) OBJ_obj2nid;
  decltype(&::PEM_read_bio_PUBKEY) PEM_read_bio_PUBKEY;
  decltype(&::PEM_read_bio_X509) PEM_read_bio_X509;
  decltype(&::RAND_bytes) RAND_bytes;
  decltype(&::X509_STORE_CTX_free) X509_STORE_CTX_free;
  decltype(&::X509_STORE_CTX_get0_param) X509_STORE_CTX_get0_param;
  decltype(&::X509_STORE_CTX_get_error) X509_STORE_CTX_get_error;
  decltype(&::X509_STORE_CTX_init) X509_STORE_CTX_init;
  decltype(&::X509_STORE_CTX_new) X509_STORE_CTX_new;
  decltype(&::X509_STORE_CTX_set_error) X509_STORE_CTX_set_error;
  decltype(&::X509_STORE_CTX_set_default) X509_STORE_CTX_set_default;
  decltype(&::X509_STORE_CTX_set_verify_cb) X509_STORE_CTX_set_verify_cb;
  decltype(&::X509_STORE_free) X509_STORE_free;
  decltype(&::X509_STORE_new) X509_STORE_new;
  decltype(&::X509_STORE_set_default_paths) X509_STORE_set_default_paths;
  decltype(&::X509_STORE_up_ref) X509_STORE_up_ref;
  decltype(&::X509_VERIFY_PARAM_set1_host) X509_VERIFY_PARAM_set1_host;
  decltype(&::X509_VERIFY_PARAM_set1_ip_asc) X509_VERIFY_PARAM_set1_ip_asc;
  decltype(&::X509_VERIFY_PARAM_set_hostflags) X509_VERIFY_PARAM_set_hostflags;
  decltype(&::X509_free) X509_free;
  decltype(&::X509_get_default_cert_dir) X509_get_default_cert_dir;
  decltype(&::X509_get_default_cert_dir_env) X509_get_default_cert_dir_env;
  decltype(&::X509_get_default_cert_file) X509_get_default_cert_file;
  decltype(&::X509_get_default_cert_file_env) X509_get_default_cert_file_env;
  decltype(&::X509_verify_cert) X509_verify_cert;
  decltype(&::d2i_X509) d2i_X509;
  decltype(&::i2d_X509) i2d_X509;
  decltype(&::EVP_Digest) EVP_Digest;
  // Digests of data that comes in blocks (the object store's payload hashes).
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
  decltype(&::EVP_PKEY_up_ref) EVP_PKEY_up_ref;
  decltype(&::PEM_read_bio_PrivateKey) PEM_read_bio_PrivateKey;
  decltype(&::d2i_AutoPrivateKey) d2i_AutoPrivateKey;
  decltype(&::PKCS12_free) PKCS12_free;
  decltype(&::PKCS12_parse) PKCS12_parse;
  decltype(&::PKCS12_verify_mac) PKCS12_verify_mac;
  decltype(&::d2i_PKCS12) d2i_PKCS12;
  decltype(&::PKCS7_add_certificate) PKCS7_add_certificate;
  decltype(&::PKCS7_content_new) PKCS7_content_new;
  decltype(&::PKCS7_free) PKCS7_free;
  decltype(&::PKCS7_new) PKCS7_new;
  decltype(&::PKCS7_set_type) PKCS7_set_type;
  decltype(&::d2i_PKCS7) d2i_PKCS7;
  decltype(&::i2d_PKCS7) i2d_PKCS7;
  decltype(&::X509_STORE_CTX_get0_cert) X509_STORE_CTX_get0_cert;
  decltype(&::X509_STORE_CTX_get0_untrusted) X509_STORE_CTX_get0_untrusted;
  decltype(&::X509_check_private_key) X509_check_private_key;
  decltype(&::X509_up_ref) X509_up_ref;
  // The certificate viewer's fields (VfsCertificateInfo.h).
  decltype(&::X509_get_subject_name) X509_get_subject_name;
  decltype(&::X509_get_issuer_name) X509_get_issuer_name;
  decltype(&::X509_NAME_get_index_by_NID) X509_NAME_get_index_by_NID;
  decltype(&::X509_NAME_get_entry) X509_NAME_get_entry;
  decltype(&::X509_NAME_ENTRY_get_data) X509_NAME_ENTRY_get_data;
  decltype(&::ASN1_STRING_to_UTF8) ASN1_STRING_to_UTF8;
  decltype(&::ASN1_STRING_get0_data) ASN1_STRING_get0_data;
  decltype(&::ASN1_STRING_length) ASN1_STRING_length;
  decltype(&::ASN1_TIME_to_tm) ASN1_TIME_to_tm;
  decltype(&::X509_get0_notBefore) X509_get0_notBefore;
  decltype(&::X509_get0_notAfter) X509_get0_notAfter;
  decltype(&::X509_get_serialNumber) X509_get_serialNumber;
  decltype(&::EVP_md5) EVP_md5;
  decltype(&::EVP_sha1) EVP_sha1;
  // The self-signed client certificates (VfsKeyGen.h).
  decltype(&::EVP_PKEY_Q_keygen) EVP_PKEY_Q_keygen;
  decltype(&::X509_new) X509_new;
  decltype(&::X509_set_version) X509_set_version;
  decltype(&::X509_set_pubkey) X509_set_pubkey;
  decltype(&::X509_set_issuer_name) X509_set_issuer_name;
  decltype(&::X509_getm_notBefore) X509_getm_notBefore;
  decltype(&::X509_getm_notAfter) X509_getm_notAfter;
  decltype(&::X509_gmtime_adj) X509_gmtime_adj;
  decltype(&::ASN1_TIME_set) ASN1_TIME_set;
  decltype(&::ASN1_STRING_set) ASN1_STRING_set;
  decltype(&::X509_NAME_add_entry_by_NID) X509_NAME_add_entry_by_NID;
  decltype(&::X509V3_set_ctx) X509V3_set_ctx;
  decltype(&::X509V3_EXT_nconf_nid) X509V3_EXT_nconf_nid;
  decltype(&::X509_add_ext) X509_add_ext;
  decltype(&::X509_EXTENSION_free) X509_EXTENSION_free;
  decltype(&::X509_sign) X509_sign;
  decltype(&::PKCS12_create) PKCS12_create;
  decltype(&::i2d_PKCS12) i2d_PKCS12;
  decltype(&::OPENSSL_cleanse) OPENSSL_cleanse;
};

// The table, loaded at the first call; raises EOSError naming the library
// when it cannot be loaded or lacks a function. Thread-safe.
const TVtCryptoApi& VtCrypto();

