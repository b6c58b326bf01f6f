/*
 * Parses a DER certificate with libcrypto, called through the VtCrypto table, into plain strings
 * and times. VfsReadCertificateInfo decodes once and hands pointers that the certificate object
 * still owns to the helpers, so nothing they receive is freed there. A helper that fails clears
 * libcrypto's error queue and gives an empty value, so one bad field leaves the rest readable;
 * only a failed decode returns false.
 */
#include "VfsCertificateInfo.h"

#include "VtCryptoApi.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <ctime>
#include <memory>

namespace {

struct TX509Free {
  void operator()(X509* C) const { VtCrypto().X509_free(C); }
};

std::string NamePart(X509_NAME* Name, int Nid)
{
  const TVtCryptoApi& api = VtCrypto();
  if (!Name) return {};
  const int index = api.X509_NAME_get_index_by_NID(Name, Nid, -1);
  if (index < 0) return {};
  ASN1_STRING* data = api.X509_NAME_ENTRY_get_data(api.X509_NAME_get_entry(Name, index));
  unsigned char* utf8 = nullptr;
  // Missing data takes the same path as a failed conversion: -1, so no buffer is read or freed.
  const int length = data ? api.ASN1_STRING_to_UTF8(&utf8, data) : -1;
  if (length < 0) {
    api.ERR_clear_error();
    return {};
  }
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
  // The conversion allocated this buffer. OPENSSL_free is a macro around this call, so through the
  // table its file and line arguments are spelled out.
  api.CRYPTO_free(utf8, OPENSSL_FILE, OPENSSL_LINE);
  return text;
}

TVfsCertificateName NameOf(X509_NAME* Name)
{
  return {NamePart(Name, NID_commonName),          NamePart(Name, NID_organizationName),
          NamePart(Name, NID_organizationalUnitName), NamePart(Name, NID_countryName),
          NamePart(Name, NID_stateOrProvinceName),  NamePart(Name, NID_localityName),
          NamePart(Name, NID_pkcs9_emailAddress)};
}

TDateTime TimeOf(const ASN1_TIME* Time)
{
  std::tm tm{};
  if (!Time || VtCrypto().ASN1_TIME_to_tm(Time, &tm) != 1) {
    VtCrypto().ERR_clear_error();
    return 0;
  }
  // tm counts years from 1900 and months from 0: 130 and 0 become January 2030.
  return VtEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
}

std::string Digest(std::string_view DER, const EVP_MD* MD)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!MD || VtCrypto().EVP_Digest(DER.data(), DER.size(), digest, &length, MD, nullptr) != 1) {
    VtCrypto().ERR_clear_error();
    return {};
  }
  return VfsHexPairs(std::string_view(reinterpret_cast<const char*>(digest), length), true);
}

}  // namespace

std::string VfsHexPairs(std::string_view Bytes, bool UpperCase)
{
  const char* hex = UpperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (const char c : Bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and index before the digit
    // table. 0xF3 gives digits 15 and 3.
    const auto b = static_cast<unsigned char>(c);
    if (!text.empty()) text += ':';
    text += hex[b >> 4];
    text += hex[b & 15];
  }
  return text;
}

bool VfsReadCertificateInfo(std::string_view DER, TVfsCertificateInfo& Info)
{
  Info = {};
  const TVtCryptoApi& api = VtCrypto();
  const auto* p = reinterpret_cast<const unsigned char*>(DER.data());
  // d2i_X509 moves p past what it parsed; DER itself stays put for the digests below.
  std::unique_ptr<X509, TX509Free> cert(api.d2i_X509(nullptr, &p, static_cast<long>(DER.size())));
  if (!cert) {
    api.ERR_clear_error();
    return false;
  }
  Info.Subject = NameOf(api.X509_get_subject_name(cert.get()));
  Info.Issuer = NameOf(api.X509_get_issuer_name(cert.get()));
  Info.ValidFrom = TimeOf(api.X509_get0_notBefore(cert.get()));
  Info.ValidTo = TimeOf(api.X509_get0_notAfter(cert.get()));
  if (const ASN1_INTEGER* serial = api.X509_get_serialNumber(cert.get())) {
    const int length = api.ASN1_STRING_length(serial);
    if (length > 0)
      Info.SerialNumber = VfsHexPairs(
          std::string_view(reinterpret_cast<const char*>(api.ASN1_STRING_get0_data(serial)),
                           static_cast<std::size_t>(length)),
          false);
  }
  Info.MD5Fingerprint = Digest(DER, api.EVP_md5());
  Info.SHA1Fingerprint = Digest(DER, api.EVP_sha1());
  Info.SHA256Fingerprint = Digest(DER, api.EVP_sha256());
  return true;
}
