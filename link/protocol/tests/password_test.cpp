/*
 * Checks the service password: how a stored value is judged, how a typed password is compared with
 * it, and what a new hash looks like. A ServicePassword comes from the factory default, from a
 * fresh hash, or through userEntry from a value as a settings file would give it. The answer to
 * check has three outcomes that must stay apart: accepted, refused for a wrong password, and
 * damaged for an unusable entry, which also names the file. Limits on the stored costs keep a
 * check short whatever the entry says.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "link/protocol/password.h"
#include "link/texts/link_texts.h"

namespace rad::link::test {
using namespace protocol;
namespace {

// Made by the library with other costs than a new hash's: the stored cost counts.
constexpr const char* kRadonLab8MiB =
    "$argon2id$v=19$m=8192,t=3,p=1$QeFdvQOH6peMhTJbLD617A$UIUep3gMcdr2hvvDTD2PJqxGhW6PjiVyrnUqrHFchWA";
// Written by the older tool: the factory password, 100 000 iterations.
constexpr const char* kLegacyFactory =
    "pbkdf2-sha256$100000$6f72697330312d736572766963652d31$"
    "cb6b06ecc5edeedacba382316e8e8e9ad54f50841e22cf488fd4b00cd98df40d";
// The published PBKDF2-HMAC-SHA256 vector: "password", salt "salt", 4096 iterations.
constexpr const char* kLegacyVector =
    "pbkdf2-sha256$4096$73616c74$c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a";

// Stands for an entry read from the user's settings file, without touching the disk. An empty
// optional means that no string could be read.
ServicePassword userEntry(std::optional<std::string> value) {
  return ServicePassword({PasswordSource::User, "/home/u/.config/radcomm/radcomm.ini", std::move(value), {}});
}

// Spaces, a decimal comma or a missing digit are enough to refuse: the text is compared, not the
// number it spells.
TEST(LinkServicePassword, FactoryValueComparedExactly) {
  const ServicePassword factory;
  EXPECT_TRUE(factory.check("7.90861").accepted());
  for (const char* wrong : {"7.90862", "7.90861 ", " 7.90861", "7,90861", "", "7.9086"})
    EXPECT_EQ(factory.check(wrong).result, PasswordCheck::Result::Refused) << wrong;
}

TEST(LinkServicePassword, NewHashIsArgon2idWithAFreshSalt) {
  const std::string stored = makePasswordHash("Radon.Lab");
  // Finding the prefix at position 0 pins the kind and the costs of a new hash; the bounds test
  // below depends on the same numbers.
  EXPECT_EQ(stored.rfind("$argon2id$v=19$m=32768,t=3,p=1$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("Radon.Lab"), std::string::npos);
  // The same password hashed twice must differ, which only a new salt each time can bring about.
  EXPECT_NE(stored, makePasswordHash("Radon.Lab"));
  const auto pw = ServicePassword::fromHash(stored);
  EXPECT_TRUE(pw.check("Radon.Lab").accepted());
  for (const char* wrong : {"radon.lab", "RADON.LAB", "7.90861"})
    EXPECT_EQ(pw.check(wrong).result, PasswordCheck::Result::Refused) << wrong;
}

// The costs are read from the stored text, so hashes made with other costs and in the older format
// still open. One added character must be refused, not reported as damage.
TEST(LinkServicePassword, StoredCostsAndTheOlderFormatVerify) {
  const std::pair<const char*, const char*> table[] = {
      {kRadonLab8MiB, "Radon.Lab"}, {kLegacyFactory, "7.90861"}, {kLegacyVector, "password"}};
  for (const auto& [stored, password] : table) {
    const auto pw = userEntry(stored);
    EXPECT_TRUE(pw.check(password).accepted()) << stored;
    EXPECT_EQ(pw.check(std::string(password) + "x").result, PasswordCheck::Result::Refused) << stored;
  }
}

// The limit is on memory times passes: 65536 * 3 and 32768 * 6 are both 196608, twice a new hash's
// 32768 * 3, and pass, while 32768 * 7 does not. Memory has its own limit as well: 65537 with a
// single pass is far below the product and is still unusable.
TEST(LinkServicePassword, CostBoundsOfStoredHashes) {
  const std::string salt = "QeFdvQOH6peMhTJbLD617A$UIUep3gMcdr2hvvDTD2PJqxGhW6PjiVyrnUqrHFchWA";
  const std::string legacyTail =
      "$6f72697330312d736572766963652d31$cb6b06ecc5edeedacba382316e8e8e9ad54f50841e22cf488fd4b00cd98df40d";
  const std::pair<std::string, bool> table[] = {
      {"$argon2id$v=19$m=65536,t=3,p=1$" + salt, true},  // twice a new hash's cost: the most allowed
      {"$argon2id$v=19$m=65536,t=4,p=1$" + salt, false}, {"$argon2id$v=19$m=32768,t=6,p=1$" + salt, true},
      {"$argon2id$v=19$m=32768,t=7,p=1$" + salt, false}, {"$argon2id$v=19$m=65537,t=1,p=1$" + salt, false},
      {"$argon2id$v=19$m=8,t=1,p=1$" + salt, true},      {"$argon2id$v=19$m=7,t=1,p=1$" + salt, false},
      {"pbkdf2-sha256$200000" + legacyTail, true},       {"pbkdf2-sha256$200001" + legacyTail, false},
  };
  for (const auto& [stored, usable] : table) EXPECT_EQ(isUsablePasswordHash(stored), usable) << stored;
}

// Whatever a user puts into the file, a check ends at once and opens nothing.
TEST(LinkServicePassword, DamagedEntriesOpenNothingAndSayWhere) {
  // Unlike the salt text of the bounds test, this one brings its leading separator along.
  const std::string salt = "$QeFdvQOH6peMhTJbLD617A$UIUep3gMcdr2hvvDTD2PJqxGhW6PjiVyrnUqrHFchWA";
  const std::optional<std::string> table[] = {
      std::nullopt,  // read back as a list, or the file is unreadable
      "",
      "7.90861",  // the password itself, in the clear
      "pbkdf2-sha256$99999999$00$00",
      "pbkdf2-sha256$100000$00$" + std::string(128, 'a'),  // a 64-byte digest: two blocks
      "pbkdf2-sha256$0100000$6f72$cb6b06ecc5edeedacba382316e8e8e9ad54f50841e22cf488fd4b00cd98df40d",
      "pbkdf2-sha256$10$zz$cb6b06ecc5edeedacba382316e8e8e9ad54f50841e22cf488fd4b00cd98df40d",
      "pbkdf2-sha256$10$$cb6b06ecc5edeedacba382316e8e8e9ad54f50841e22cf488fd4b00cd98df40d",
      "$argon2id$v=19$m=4194304,t=1,p=1" + salt,
      "$argon2id$v=19$m=8192,t=4294967295,p=1" + salt,
      "$argon2id$v=19$m=8192,t=3,p=4" + salt,
      "$argon2i$v=19$m=8192,t=3,p=1" + salt,
      "$argon2id$v=16$m=8192,t=3,p=1" + salt,
      "$argon2id$v=19$m=8192,t=3,p=1$QeFdvQ$UIUep3gMcdr2hvvDTD2PJqxGhW6PjiVyrnUqrHFchWA",  // 4-byte salt
      std::string(kRadonLab8MiB) + "$",
      std::string(kRadonLab8MiB) + " ",
      "$argon2id$v=19$m=8192,t=3,p=1$QeFdvQOH6peMhTJbLD617A$UIUep3gMcdr2hvvDTD2PJqxGhW6Pji!yrnUqrHFchWA",
  };
  for (const auto& value : table) {
    // Building the object already settles that the entry is damaged, before any password is tried.
    const auto pw = userEntry(value);
    EXPECT_TRUE(pw.damaged()) << value.value_or("<no string>");
    // An entry asking for 4 GiB or for billions of passes can meet this limit only if its costs
    // are turned down before any hashing starts.
    const auto start = std::chrono::steady_clock::now();
    // The factory password is tried on purpose: a damaged entry must not fall back to it.
    const PasswordCheck verdict = pw.check("7.90861");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(verdict.result, PasswordCheck::Result::Damaged) << value.value_or("<no string>");
    EXPECT_EQ(verdict.file, "/home/u/.config/radcomm/radcomm.ini");
  }
  // The message shows the path it is given, here that of the system-wide file.
  EXPECT_EQ(texts::damagedPasswordText("/etc/xdg/radcomm/radcomm.ini"),
            "Настройка пароля ServicePassword в файле /etc/xdg/radcomm/radcomm.ini повреждена.");
}

}  // namespace
}  // namespace rad::link::test
