#include "mqindex/desenc.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string FromHex(const std::string& hex)
{
    std::string out;
    if (hex == "-")
        return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct KnownAnswer {
    std::string sKind, sKey, sPlain, sCipher;
};

// The table written by des_reference.py, a second implementation kept beside this test.
std::vector<KnownAnswer> LoadKnownAnswers()
{
    const std::string sFolder = TELVARO_SOURCE_DIR "/tests/mqindex/";
    std::ifstream in(sFolder + "des_known_answers.txt");
    std::vector<KnownAnswer> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        KnownAnswer k;
        std::string key, plain, cipher;
        fields >> k.sKind >> key >> plain >> cipher;
        k.sKey = FromHex(key);
        k.sPlain = FromHex(plain);
        k.sCipher = FromHex(cipher);
        cases.push_back(k);
    }
    return cases;
}

std::string Encrypt(const CDesEnc& des, std::string data)
{
    des.EncryptBuffer(data.data(), data.data(), data.size());
    return data;
}

std::string Decrypt(const CDesEnc& des, std::string data)
{
    des.DecryptBuffer(data.data(), data.data(), data.size());
    return data;
}

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = char((i * 131 + i / 7) & 0xFF);
    return s;
}

} // namespace

TEST(DesEncTest, MatchesTheReferenceImplementation)
{
    std::vector<KnownAnswer> cases = LoadKnownAnswers();
    ASSERT_GE(cases.size(), 10u) << "des_known_answers.txt missing or short";
    CTempFolder tmp;
    for (const KnownAnswer& k : cases) {
        SCOPED_TRACE(k.sKind + " key " + k.sKey);
        CDesEnc des(k.sKey.c_str());
        if (k.sKind == "block") {
            EXPECT_EQ(Encrypt(des, k.sPlain), k.sCipher);
            EXPECT_EQ(Decrypt(des, k.sCipher), k.sPlain);
            continue;
        }
        ASSERT_EQ(k.sKind, "file");
        PutFile(tmp.Native("plain"), k.sPlain);
        ASSERT_TRUE(des.EncryptFile(tmp.Program("plain").c_str(), tmp.Program("enc").c_str()));
        EXPECT_EQ(TakeFile(tmp.Native("enc")), k.sCipher);
        PutFile(tmp.Native("ref.enc"), k.sCipher);
        ASSERT_TRUE(des.DecryptFile(tmp.Program("ref.enc").c_str(), tmp.Program("back").c_str()));
        EXPECT_EQ(TakeFile(tmp.Native("back")), k.sPlain);
    }
}

TEST(DesEncTest, KeyLengthsChooseSingleOrTripleMode)
{
    const std::string block = Pattern(64);
    // Nine characters: E-D-E with the first eight, then the ninth padded with zeros.
    CDesEnc first("12345678"), ninth("9"), both("123456789");
    EXPECT_EQ(Encrypt(both, block), Encrypt(first, Decrypt(ninth, Encrypt(first, block))));
    // Triple mode with equal halves is the single cipher.
    EXPECT_EQ(Encrypt(CDesEnc("abcdefghabcdefgh"), block), Encrypt(CDesEnc("abcdefgh"), block));
    // A key of 16 characters differs from its first eight.
    EXPECT_NE(Encrypt(CDesEnc("abcdefgh12345678"), block), Encrypt(CDesEnc("abcdefgh"), block));
}

TEST(DesEncTest, BuffersRoundTripAndLeaveTheRestAlone)
{
    for (const char* szKey : {"k", "8bytekey", "a longer key 16c"}) {
        SCOPED_TRACE(szKey);
        CDesEnc des(szKey);
        std::string plain = Pattern(8 * 37 + 5);
        std::string cipher(plain.size(), '\0');
        des.EncryptBuffer(cipher.data(), plain.data(), plain.size());
        EXPECT_NE(cipher.substr(0, 8), plain.substr(0, 8));
        EXPECT_EQ(cipher.substr(8 * 37), std::string(5, '\0')) << "the rest is not written";
        // Equal blocks give equal cipher blocks: each block stands alone.
        std::string twice = Encrypt(des, plain.substr(0, 8) + plain.substr(0, 8));
        EXPECT_EQ(twice.substr(0, 8), twice.substr(8));
        std::string inPlace = plain;
        des.EncryptBuffer(inPlace.data(), inPlace.data(), inPlace.size());
        EXPECT_EQ(inPlace.substr(0, 8 * 37), cipher.substr(0, 8 * 37));
        EXPECT_EQ(inPlace.substr(8 * 37), plain.substr(8 * 37));
        EXPECT_EQ(Decrypt(des, inPlace), plain);
    }
}

TEST(DesEncTest, FileSizesFollowTheChunks)
{
    CTempFolder tmp;
    CDesEnc des("MqIndexU");
    struct {
        size_t nPlain, nEnciphered;
    } sizes[] = {{0, 24}, {1, 32}, {8, 32}, {10240, 24 + 10240}, {10241, 24 + 10240 + 8},
                 {3 * 10240 + 17, 24 + 3 * 10240 + 24}};
    for (auto s : sizes) {
        SCOPED_TRACE(s.nPlain);
        std::string plain = Pattern(s.nPlain);
        PutFile(tmp.Native("p.txt"), plain);
        ASSERT_TRUE(des.EncryptFile(tmp.Program("p.txt").c_str(), tmp.Program("e.dat").c_str()));
        EXPECT_EQ(TakeFile(tmp.Native("e.dat")).size(), s.nEnciphered);
        ASSERT_TRUE(des.DecryptFile(tmp.Program("e.dat").c_str(), tmp.Program("d.txt").c_str()));
        EXPECT_EQ(TakeFile(tmp.Native("d.txt")), plain);
    }
}

TEST(DesEncTest, FailuresLeaveTheTargetAsItWas)
{
    CTempFolder tmp;
    CDesEnc des("user key"), other("other key");
    const std::string plain = Pattern(20000);
    PutFile(tmp.Native("plain"), plain);
    ASSERT_TRUE(des.EncryptFile(tmp.Program("plain").c_str(), tmp.Program("enc").c_str()));
    const std::string enciphered = TakeFile(tmp.Native("enc"));

    // A wrong key is caught by the header check; the old plain file stays.
    PutFile(tmp.Native("old"), "old contents");
    EXPECT_FALSE(other.DecryptFile(tmp.Program("enc").c_str(), tmp.Program("old").c_str()));
    EXPECT_EQ(TakeFile(tmp.Native("old")), "old contents");

    // A cut enciphered file is refused, not deciphered in part.
    PutFile(tmp.Native("cut"), enciphered.substr(0, enciphered.size() - 8));
    EXPECT_FALSE(des.DecryptFile(tmp.Program("cut").c_str(), tmp.Program("new").c_str()));
    EXPECT_FALSE(IsFile(tmp.Native("new")));
    PutFile(tmp.Native("short"), enciphered.substr(0, 20));
    EXPECT_FALSE(des.DecryptFile(tmp.Program("short").c_str(), tmp.Program("new").c_str()));
    std::string badVersion = enciphered;
    badVersion[0] = 2;
    PutFile(tmp.Native("v2"), badVersion);
    EXPECT_FALSE(des.DecryptFile(tmp.Program("v2").c_str(), tmp.Program("new").c_str()));
    EXPECT_FALSE(IsFile(tmp.Native("new")));

    // A source that cannot be read (missing, or a folder) never replaces the target.
    EXPECT_FALSE(des.EncryptFile(tmp.Program("missing").c_str(), tmp.Program("enc").c_str()));
    PutFile(tmp.Native("folder/x"), "x");
    EXPECT_FALSE(des.EncryptFile(tmp.Program("folder").c_str(), tmp.Program("enc").c_str()));
    EXPECT_FALSE(des.DecryptFile(tmp.Program("folder").c_str(), tmp.Program("old").c_str()));
    EXPECT_EQ(TakeFile(tmp.Native("enc")), enciphered);
    EXPECT_EQ(TakeFile(tmp.Native("old")), "old contents");
    // No temporary file stays behind.
    EXPECT_EQ(ListFolder(tmp.Native()), "cut enc folder old plain short v2");
}

TEST(DesEncDeathTest, KeyTextOutOfRange)
{
    EXPECT_DEATH(CDesEnc(""), "mqindex/desenc");
    EXPECT_DEATH(CDesEnc("0123456789abcdefg"), "mqindex/desenc");
}
