// The certificate reader against openssl's reading of certificates of the
// test's own: name parts of both sides, validity in UTC, serial numbers,
// digests; what is no certificate.
#include "TestFiles.h"
#include "VfsCertTestSupport.h"
#include "VfsCertificateInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The order matches SubjectParts() and IssuerParts(), so one vector comparison covers a whole name
// and a part read into the wrong field shows up as a mismatch.
std::vector<std::string> Parts(const TVfsCertificateName& N)
{
  return {N.CommonName, N.Organization, N.OrganizationalUnit, N.Country, N.StateOrProvince, N.Locality,
          N.EmailAddress};
}

TEST(VfsCertificateInfo, EveryFieldIsWhatOpensslReads)
{
  TTestFolder folder;
  const TVfsTestCertificate certificate(folder.Path());
  // If an openssl step fails, the file is missing or empty and DER stays empty; stopping here
  // keeps the comparisons below from running without a reference.
  ASSERT_FALSE(certificate.DER.empty());
  TVfsCertificateInfo info;
  ASSERT_TRUE(VfsReadCertificateInfo(certificate.DER, info));
  EXPECT_EQ(Parts(info.Subject), TVfsTestCertificate::SubjectParts());
  EXPECT_EQ(Parts(info.Issuer), TVfsTestCertificate::IssuerParts());
  // OpensslTime gives 0 for a date it could not find, and an unset ValidFrom of 0 would then pass
  // as equal.
  ASSERT_NE(certificate.NotBefore, 0);
  EXPECT_DOUBLE_EQ(info.ValidFrom, certificate.NotBefore);
  EXPECT_DOUBLE_EQ(info.ValidTo, certificate.NotAfter);
  // The default serial 0x00AB01FF loses its leading zero byte. The literal also checks the
  // reference's own formatting, which the next line relies on.
  EXPECT_EQ(info.SerialNumber, "ab:01:ff");
  EXPECT_EQ(info.SerialNumber, certificate.Serial);
  EXPECT_EQ(info.MD5Fingerprint, certificate.MD5);
  EXPECT_EQ(info.SHA1Fingerprint, certificate.SHA1);
  EXPECT_EQ(info.SHA256Fingerprint, certificate.SHA256);
  // 32 bytes make 32 pairs and 31 colons: 95 characters.
  EXPECT_EQ(info.SHA256Fingerprint.size(), 32u * 3 - 1);
}

TEST(VfsCertificateInfo, SerialNumbersReadAsTheirBytes)
{
  // openssl prints a serial's bytes as they are encoded, without the sign
  // byte DER puts before a high bit.
  const std::pair<const char*, const char*> cases[] = {
      {"1", "01"}, {"0x80", "80"}, {"0x0102030405060708090A0B0C0D0E0F1011", "01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f:10:11"}};
  for (const auto& [serial, pairs] : cases) {
    SCOPED_TRACE(serial);
    TTestFolder folder;
    const TVfsTestCertificate certificate(folder.Path(), serial);
    TVfsCertificateInfo info;
    ASSERT_TRUE(VfsReadCertificateInfo(certificate.DER, info));
    EXPECT_EQ(certificate.Serial, pairs);
    EXPECT_EQ(info.SerialNumber, pairs);
  }
}

TEST(VfsCertificateInfo, WhatIsNoCertificateReadsAsNothing)
{
  TTestFolder folder;
  const TVfsTestCertificate certificate(folder.Path());
  TVfsCertificateInfo info;
  // The last input starts like a real certificate but ends halfway, before the length its header
  // announces.
  for (const std::string& bytes : {std::string(), std::string("not a certificate"),
                                   certificate.DER.substr(0, certificate.DER.size() / 2)}) {
    // Planted before each read to show that a failed read also clears what an earlier one left.
    info.Subject.CommonName = "stale";
    EXPECT_FALSE(VfsReadCertificateInfo(bytes, info));
    EXPECT_EQ(info.Subject.CommonName, "");
    EXPECT_EQ(info.SHA256Fingerprint, "");
  }
  EXPECT_EQ(VfsHexPairs("", false), "");
  EXPECT_EQ(VfsHexPairs("\x0A\xFF", true), "0A:FF");
  EXPECT_EQ(VfsHexPairs("\x0A\xFF", false), "0a:ff");
}

}  // namespace
