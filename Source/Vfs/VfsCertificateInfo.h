// What the certificate viewer shows of an X.509 certificate, read with
// libcrypto and without any window: the subject's and the issuer's seven
// name parts, the validity in UTC, the serial number and the MD5, SHA-1 and
// SHA-256 digests of the DER encoding.
#pragma once

#include "VtTime.h"

#include <string>
#include <string_view>

struct TVfsCertificateName {
  std::string CommonName;
  std::string Organization;
  std::string OrganizationalUnit;
  std::string Country;
  std::string StateOrProvince;
  std::string Locality;
  std::string EmailAddress;
};

struct TVfsCertificateInfo {
  TVfsCertificateName Subject;
  TVfsCertificateName Issuer;
  // UTC; 0 when the certificate's time could not be read.
  TDateTime ValidFrom = 0;
  TDateTime ValidTo = 0;
  // The serial's bytes in lower-case hexadecimal joined by ":" ("" for none).
  std::string SerialNumber;
  // Upper-case hexadecimal byte pairs joined by ":".
  std::string MD5Fingerprint;
  std::string SHA1Fingerprint;
  std::string SHA256Fingerprint;
};

// Reads DER; false (Info left empty) when it is no certificate. Name parts
// come as UTF-8; a part given twice reads as its first.
bool VfsReadCertificateInfo(std::string_view DER, TVfsCertificateInfo& Info);

// Bytes as hexadecimal pairs joined by ":", lower or upper case.
std::string VfsHexPairs(std::string_view Bytes, bool UpperCase);
