#include <gtest/gtest.h>

#include "password.h"

namespace rad::link {
namespace {

std::string Hex(const uint8_t* p, std::size_t n) {
  std::string s;
  char buf[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", p[i]);
    s += buf;
  }
  return s;
}

TEST(LinkSha256, KnownDigests) {
  const std::pair<std::string, std::string> table[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"}};
  for (const auto& [in, want] : table) {
    const auto d = Sha256(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    EXPECT_EQ(Hex(d.data(), d.size()), want) << in.size();
  }
}

TEST(LinkPbkdf2, KnownVectors) {
  const std::vector<uint8_t> salt = {'s', 'a', 'l', 't'};
  auto k1 = Pbkdf2Sha256("password", salt, 1, 32);
  EXPECT_EQ(Hex(k1.data(), k1.size()), "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  auto k2 = Pbkdf2Sha256("password", salt, 4096, 32);
  EXPECT_EQ(Hex(k2.data(), k2.size()), "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  auto k3 = Pbkdf2Sha256("passwd", salt, 1, 64);  // two blocks
  EXPECT_EQ(Hex(k3.data(), k3.size()),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

TEST(LinkServicePassword, FactoryValueComparedExactly) {
  const ServicePassword factory;
  EXPECT_TRUE(factory.Matches("7.90861"));
  for (const char* wrong : {"7.90862", "7.90861 ", " 7.90861", "7,90861", "", "7.9086"})
    EXPECT_FALSE(factory.Matches(wrong)) << wrong;
}

TEST(LinkServicePassword, StoredHashReplacesTheFactoryValue) {
  const std::string stored = MakePasswordHash("Radon.Lab");
  EXPECT_EQ(stored.find("Radon.Lab"), std::string::npos);
  EXPECT_NE(stored, MakePasswordHash("Radon.Lab"));  // fresh salt every time
  const ServicePassword pw(stored);
  EXPECT_TRUE(pw.Matches("Radon.Lab"));
  EXPECT_FALSE(pw.Matches("radon.lab"));  // letter case only
  EXPECT_FALSE(pw.Matches("RADON.LAB"));
  EXPECT_FALSE(pw.Matches("7.90861"));
}

TEST(LinkServicePassword, MalformedStoredValueMatchesNothing) {
  for (const char* bad : {"", "Radon.Lab", "pbkdf2-sha256$", "pbkdf2-sha256$0$00$00",
                          "pbkdf2-sha256$10$zz$00", "pbkdf2-sha256$10$00$", "md5$1$00$00"}) {
    EXPECT_FALSE(PasswordMatches("Radon.Lab", bad)) << bad;
    EXPECT_FALSE(PasswordMatches("", bad)) << bad;
  }
}

}  // namespace
}  // namespace rad::link
