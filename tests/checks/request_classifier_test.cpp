#include "checks/request_classifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "checks/request_checksum.h"
#include "platform/platform.h"
#include "support/file_access.h"
#include "support/temp_dir.h"

namespace korvel::checks {
namespace {

// Key line 1 "0123456789" (run marker "9"), line 2 "abcdefghij". The phrase 010205ba starts
// at 5, steps forward 2 ("b") to "6" and back 1 ("a") to "5": it decrypts to "65", the
// checksum of the body "A". 010201z stays on position 1: "0".
constexpr const char kKeyFile[] =
    "HOLREQ,SETKEYS,k,2,\r\nBEGINDOC,0\r\n0123456789\r\nabcdefghij\r\nSETKEYS,0\r\nENDDOC,0\r\n";
constexpr const char kPhrase65[] = "010205ba";
constexpr const char kPhrase0[] = "010201z";

const std::string kFailed = "ERROR\r\nFailed security check\r\n";

class Classification : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("cc.dat", kKeyFile); }

  std::string Classify(const std::string& request) {
    dir_.Write("X.hlt", request);
    return ClassifyRequest(files_, dir_.path(), dir_ / "X.hlt");
  }

  testing::TempDir dir_;
  platform::FileSystem& files_ = platform::NativePlatform().files;
};

TEST_F(Classification, BodyWithMatchingChecksumPasses) {
  const char* bodies[] = {
      "A",
      "A\r\n",
      "\r\n\r\nA\n\n",  // empty lines and line breaks add nothing
      "\rA\r",
      " !",                   // 32 + 33: the blank counts
      "A\x7f\x1f\t\x80\xff",  // codes outside 32..126 add nothing
  };
  for (const char* body : bodies) {
    EXPECT_EQ(Classify(std::string("H,2,3,4,") + kPhrase65 + "\r\n" + body), "ok") << body;
  }
  // Only field 5 of the header matters, and exactly four commas before it suffice.
  EXPECT_EQ(Classify(std::string("other,fields,here,x,") + kPhrase65 + ",more,fields\nA"), "ok");
  EXPECT_EQ(Classify(std::string(",,,,") + kPhrase65 + "\nA"), "ok");
}

TEST_F(Classification, DifferentChecksumFails) {
  for (const char* body : {"B", "a", "~", "AA", "A~", "@\x01", "", "\r\n"}) {
    EXPECT_EQ(Classify(std::string("H,2,3,4,") + kPhrase65 + "\r\n" + body), kFailed) << body;
  }
}

TEST_F(Classification, AnswerThatIsNoNumberFailsEvenAgainstChecksumZero) {
  // Bodies whose checksum is 0: nothing counted.
  for (const char* body : {"", "\r\n\r\n", "\t\x80\xff"}) {
    EXPECT_EQ(Classify(std::string("H,2,3,4,") + kPhrase0 + "\r\n" + body), "ok") << body;
    // One phrase for each "-ERR" answer: parameter 1, 2, 3 faulty, walk without cipher text.
    for (const char* phrase : {"FF", "0103", "010211", "010201"}) {
      EXPECT_EQ(Classify(std::string("H,2,3,4,") + phrase + "\r\n" + body), kFailed) << phrase;
    }
  }
}

TEST_F(Classification, LogRequestIsRecognisedFirstAndTouchesNoKeyFile) {
  std::filesystem::remove(dir_ / "cc.dat");
  EXPECT_EQ(Classify("H\r\ngetjavalog,\r\n"), "javalog");
  EXPECT_EQ(Classify("x GetJavaLog, y"), "javalog");
  EXPECT_EQ(Classify("BEGINDOC,0\r\nSETKEYS,0\r\nGETJAVALOG,\r\nENDDOC,0\r\n"), "javalog");
  EXPECT_FALSE(dir_.Exists("cc.dat"));
  // Without the comma it is an ordinary request and needs the key file.
  EXPECT_EQ(Classify("H,2,3,4,0101\r\nGETJAVALOG\r\n").rfind("ERROR\r\nCannot open file", 0), 0u);
}

TEST_F(Classification, KeyReplacementIsStoredWholeWithCrLfForTheOwnerOnly) {
  EXPECT_EQ(Classify("head,er\nbegindoc,0\nk1\rk2\nSetKeys,0\nENDDOC,0"), "rekey");
  EXPECT_EQ(dir_.Read("cc.dat"), "head,er\r\nbegindoc,0\r\nk1\r\nk2\r\nSetKeys,0\r\nENDDOC,0\r\n");
  EXPECT_TRUE(testing::OnlyOwnerCanAccess(dir_ / "cc.dat"));
  // Markers spread over one line count as well.
  EXPECT_EQ(Classify("ENDDOC,0 SETKEYS,0 BEGINDOC,0"), "rekey");
  EXPECT_EQ(dir_.Read("cc.dat"), "ENDDOC,0 SETKEYS,0 BEGINDOC,0\r\n");
}

TEST_F(Classification, TwoOfTheThreeKeyMarkersGoToTheSecurityCheck) {
  for (const char* request :
       {"H,2,3,4,010205ba\nA\nBEGINDOC,0\nENDDOC,0", "H,2,3,4,010205ba\nA\nBEGINDOC,0\nSETKEYS,0",
        "H,2,3,4,010205ba\nA\nSETKEYS,0\nENDDOC,0"}) {
    EXPECT_EQ(Classify(request), kFailed) << request;
  }
  EXPECT_EQ(dir_.Read("cc.dat"), kKeyFile);
}

TEST_F(Classification, KeyFileThatCannotBeWrittenGivesCannotCreate) {
  std::filesystem::remove(dir_ / "cc.dat");
  dir_.MakeDir("cc.dat/sub");  // a directory cannot be replaced by the key file
  const std::string result = Classify("BEGINDOC,0\nk\nSETKEYS,0\nENDDOC,0");
  EXPECT_EQ(result.rfind("ERROR\r\nCannot create file \"" + (dir_ / "cc.dat") + "\". ", 0), 0u)
      << result;
  EXPECT_TRUE(dir_.Exists("cc.dat/sub"));
}

TEST_F(Classification, FailuresAreAnsweredWithTheirMessages) {
  const std::string request = std::string("H,2,3,4,") + kPhrase65 + "\r\nA";
  const std::string missingRequest = ClassifyRequest(files_, dir_.path(), dir_ / "gone.hlt");
  EXPECT_EQ(missingRequest.rfind("ERROR\r\nCannot open file \"" + (dir_ / "gone.hlt") + "\". ", 0),
            0u);
  EXPECT_GT(missingRequest.size(),
            ("ERROR\r\nCannot open file \"" + (dir_ / "gone.hlt") + "\". ").size());

  const struct {
    std::string keyFile;  // empty: no key file
    std::string request;
    std::string result;
  } cases[] = {
      {"", request, "ERROR\r\nCannot open file \"" + (dir_ / "cc.dat") + "\". "},
      {"k1\r\nk2\r\nENDDOC,0\r\n", request, "ERROR\r\nList index out of bounds (0)"},
      {"\r\n", request, "ERROR\r\nList index out of bounds (0)"},
      {"junk\r\nBEGINDOC,0\r\n", request, "ERROR\r\nList index out of bounds (-1)"},
      {"BEGINDOC,0\r\n\r\n\r\nx\r\nENDDOC,0\r\n", request,
       "ERROR\r\nList index out of bounds (-1)"},
      {kKeyFile, "", "ERROR\r\nList index out of bounds (0)"},
      {kKeyFile, std::string("\0H,2,3,4,010205ba\r\nA", 20),
       "ERROR\r\nList index out of bounds (0)"},
      {kKeyFile, "a,b,c,d\r\nA", kFailed},
      {kKeyFile, "a,b,c,d,\r\nA", kFailed},
      {kKeyFile, "a,b,c,d,,010205ba\r\nA", kFailed},
      {kKeyFile, "a,b,c,d,0102zz\r\nA", "ERROR\r\n'xzz' is not a valid integer value"},
      {kKeyFile, "a,b,c,d,0102\r\nA", "ERROR\r\n'x' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ / "cc.dat");
    if (!c.keyFile.empty()) dir_.Write("cc.dat", c.keyFile);
    const std::string result = Classify(c.request);
    EXPECT_EQ(result.substr(0, c.result.size()), c.result) << "key file: " << c.keyFile;
    if (c.result.back() != ' ') {
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST_F(Classification, FirstFaultMetInReadingOrderWins) {
  // An empty request with a faulty key file: the key file is cut before the header is read.
  std::filesystem::remove(dir_ / "cc.dat");
  EXPECT_EQ(Classify("").rfind("ERROR\r\nCannot open file \"" + (dir_ / "cc.dat"), 0), 0u);
  dir_.Write("cc.dat", "BEGINDOC,0\r\n");
  EXPECT_EQ(Classify(""), "ERROR\r\nList index out of bounds (-1)");
  // The key block is loaded before the phrase is decrypted.
  EXPECT_EQ(Classify("a,b,c,d,0102zz\r\nA"), "ERROR\r\nList index out of bounds (-1)");
  // Parameter 1 is answered before parameter 3 is read.
  dir_.Write("cc.dat", kKeyFile);
  EXPECT_EQ(Classify("a,b,c,d,00zz\r\nA"), kFailed);
}

// A request or key file over the cap is answered as a file that cannot be opened; a key
// replacement that would store a key file over the cap is refused and the old keys stay.
TEST_F(Classification, FilesOverTheCapAreAnsweredWithAnError) {
  std::string request = std::string("H,2,3,4,") + kPhrase65 + "\r\nA";
  dir_.Write("short.hlt", request);
  request.append(200, '\n');  // larger than the key file, same checksum
  dir_.Write("X.hlt", request);
  EXPECT_EQ(ClassifyRequest(files_, dir_.path(), dir_ / "X.hlt", request.size()), "ok");
  EXPECT_EQ(ClassifyRequest(files_, dir_.path(), dir_ / "X.hlt", request.size() - 1),
            "ERROR\r\nCannot open file \"" + (dir_ / "X.hlt") + "\". File too large");
  const std::size_t keyFileSize = sizeof kKeyFile - 1;
  EXPECT_EQ(ClassifyRequest(files_, dir_.path(), dir_ / "short.hlt", keyFileSize), "ok");
  EXPECT_EQ(ClassifyRequest(files_, dir_.path(), dir_ / "short.hlt", keyFileSize - 1),
            "ERROR\r\nCannot open file \"" + (dir_ / "cc.dat") + "\". File too large");

  const std::string rekey =
      "H\nBEGINDOC,0\nnew\nSETKEYS,0\nENDDOC,0";  // stored with CR LF: 41 bytes
  dir_.Write("K.hlt", rekey);
  EXPECT_EQ(ClassifyRequest(files_, dir_.path(), dir_ / "K.hlt", 40),
            "ERROR\r\nCannot create file \"" + (dir_ / "cc.dat") + "\". File too large");
  EXPECT_EQ(dir_.Read("cc.dat"), kKeyFile);
  EXPECT_EQ(ClassifyRequest(files_, dir_.path(), dir_ / "K.hlt", 41), "rekey");
  EXPECT_EQ(dir_.Read("cc.dat"), "H\r\nBEGINDOC,0\r\nnew\r\nSETKEYS,0\r\nENDDOC,0\r\n");
}

TEST_F(Classification, KeyBlockIsCutOutOfTheKeyFile) {
  const std::string request = std::string("H,2,3,4,") + kPhrase65 + "\r\nA";
  const struct {
    std::string keyFile;
    std::string result;
  } cases[] = {
      // Lines before the first begin line go, in any letter case.
      {"x\r\n0123\r\nbegindoc,0\r\n0123456789\r\nabcdefghij\r\nsacrifice\r\nenddoc,0\r\n", "ok"},
      // With a line after ENDDOC,0 only that line goes; the key lines keep their numbers.
      {"BEGINDOC,0\r\n0123456789\r\nabcdefghij\r\nENDDOC,0\r\ntail\r\n", "ok"},
      // Ending with ENDDOC,0 takes the line before it too: line 2 is gone.
      {"BEGINDOC,0\r\n0123456789\r\nabcdefghij\r\nENDDOC,0\r\n", kFailed},
      // The begin line itself is not a key line.
      {"BEGINDOC,0 0123456789\r\nabcdefghij\r\nx\r\nENDDOC,0\r\n", kFailed},
  };
  for (const auto& c : cases) {
    dir_.Write("cc.dat", c.keyFile);
    EXPECT_EQ(Classify(request), c.result) << c.keyFile;
  }
}

TEST(RequestChecksum, CountsPrintableCodesAndWrapsAsSigned32Bit) {
  EXPECT_EQ(RequestChecksum(std::vector<std::string>{}), 0);
  EXPECT_EQ(RequestChecksum(std::vector<std::string>{" ~", "\x1f\x7f", "A"}), 32 + 126 + 65);
  // 17043522 times 126 is 2147483772: past the signed maximum, it wraps.
  const std::vector<std::string> lines{std::string(17043522, '~')};
  EXPECT_EQ(RequestChecksum(lines), static_cast<std::int32_t>(2147483772LL - 4294967296LL));
}

}  // namespace
}  // namespace korvel::checks
