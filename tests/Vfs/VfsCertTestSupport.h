// A certificate of the test's own with every name part on both sides (a
// CA's and a certificate it signed, made by openssl in a folder of the
// test's), and what openssl itself reads of it: the reference for the
// certificate reader and the certificate viewer.
#pragma once

#include "VtTime.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// openssl with Args (its standard error dropped); its output.
inline std::string VfsTestOpenssl(const std::string& Args)
{
  std::string out;
  FILE* pipe = popen(("openssl " + Args + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << Args;
  return out;
}

class TVfsTestCertificate {
public:
  // The subject's and the issuer's parts in the reader's order: common
  // name, organization, unit, country, state, locality, e-mail.
  static std::vector<std::string> SubjectParts()
  {
    return {"shop.example", "Caf\xC3\xA9 <b>Shop</b>", "Web &amp; Mail", "FR", "Sud", "Villeneuve",
            "web@shop.example"};
  }
  static std::vector<std::string> IssuerParts()
  {
    return {"Test Root", "Test Roots", "Root Unit", "DE", "Nordland", "Altdorf", "ca@example.org"};
  }

  // Made in Dir (a folder path with its trailing "/") with the serial
  // number ASerial as openssl's -set_serial takes it.
  explicit TVfsTestCertificate(const std::string& Dir, const std::string& ASerial = "0x00AB01FF")
  {
    const std::string ca =
        "/C=DE/ST=Nordland/L=Altdorf/O=Test Roots/OU=Root Unit/CN=Test Root/emailAddress=ca@example.org";
    const std::string leaf = "/C=FR/ST=Sud/L=Villeneuve/O=Caf\xC3\xA9 <b>Shop<\\/b>/OU=Web &amp; Mail/CN=shop.example/"
                             "emailAddress=web@shop.example";
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    VfsTestOpenssl("req -x509 " + key + " -keyout '" + Dir + "ca.key' -out '" + Dir + "ca.pem' -days 30 -subj '" +
                   ca + "' -utf8");
    VfsTestOpenssl("req " + key + " -keyout '" + Dir + "leaf.key' -out '" + Dir + "leaf.csr' -subj '" + leaf +
                   "' -utf8");
    VfsTestOpenssl("x509 -req -in '" + Dir + "leaf.csr' -CA '" + Dir + "ca.pem' -CAkey '" + Dir +
                   "ca.key' -set_serial " + ASerial + " -days 400 -out '" + Dir + "leaf.pem'");
    VfsTestOpenssl("x509 -in '" + Dir + "leaf.pem' -outform DER -out '" + Dir + "leaf.der'");
    std::ifstream in(Dir + "leaf.der", std::ios::binary);
    DER.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    const std::string pem = " -in '" + Dir + "leaf.pem'";
    const std::string dates = VfsTestOpenssl("x509 -noout -dates" + pem);
    NotBefore = OpensslTime(Field(dates, "notBefore"));
    NotAfter = OpensslTime(Field(dates, "notAfter"));
    const std::string serial = Field(VfsTestOpenssl("x509 -noout -serial" + pem), "serial");
    for (std::size_t i = 0; i + 1 < serial.size(); i += 2)
      Serial += (i ? ":" : "") + std::string(1, static_cast<char>(std::tolower(serial[i]))) +
                static_cast<char>(std::tolower(serial[i + 1]));
    const auto fingerprint = [&](const char* Digest) {
      const std::string out = VfsTestOpenssl(std::string("x509 -noout -fingerprint -") + Digest + pem);
      return out.substr(out.find('=') + 1, out.find('\n') - out.find('=') - 1);
    };
    MD5 = fingerprint("md5");
    SHA1 = fingerprint("sha1");
    SHA256 = fingerprint("sha256");
  }

  std::string DER;
  // In UTC, as openssl prints them.
  TDateTime NotBefore = 0, NotAfter = 0;
  // Lower-case byte pairs joined by ":".
  std::string Serial;
  // As openssl prints them: upper-case pairs joined by ":".
  std::string MD5, SHA1, SHA256;

private:
  // The value after "Key=" on openssl's line starting with Key.
  static std::string Field(const std::string& Text, const std::string& Key)
  {
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(Key + "=")) return line.substr(Key.size() + 1);
    return {};
  }
  static TDateTime OpensslTime(const std::string& Text)
  {
    // "Jan  2 03:04:05 2030 GMT"
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::istringstream in(Text);
    std::string month, time, zone;
    int day = 0, year = 0;
    in >> month >> day >> time >> year >> zone;
    if (time.size() < 8) return 0;
    const int m = static_cast<int>(months.find(month) / 3) + 1;
    return VtEncodeDateTime(year, m, day, std::stoi(time.substr(0, 2)), std::stoi(time.substr(3, 2)),
                            std::stoi(time.substr(6, 2)), 0);
  }
};
