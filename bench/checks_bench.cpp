// Cost of the security check: decrypting phrases of growing length, and classifying
// requests of growing body size (read, key file cut, decrypt, checksum).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "checks/phrase_encipher.h"
#include "checks/phrase_encryption.h"
#include "checks/request_classifier.h"
#include "checks/request_writer.h"
#include "platform/posix/posix_file_system.h"
#include "support/temp_dir.h"
#include "util/text.h"

namespace {

using namespace korvel::checks;

// Times Decrypt alone on one phrase, enciphered once from 16 generated key lines. The plaintext is
// range(0) digits cycling 0 to 9; for example, Arg(11) gives "01234567890". Bytes processed count
// the enciphered phrase, not the plaintext.
void BM_Decrypt(benchmark::State& state) {
  SeededRandom random(1);
  const std::vector<std::string> block = GenerateKeyLines(random, 16);
  TPhraseEncPresharedKeys keys;
  keys.LoadKeys(korvel::util::JoinLinesCrLf(block));
  std::string plain;
  for (std::int64_t i = 0; i < state.range(0); ++i) plain += static_cast<char>('0' + i % 10);
  const std::string phrase = EncipherPhrase(keys.Keys(), plain, random);
  for (auto _ : state) benchmark::DoNotOptimize(keys.Decrypt(phrase));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(phrase.size()));
}
BENCHMARK(BM_Decrypt)->Arg(11)->Arg(1024)->Arg(64 * 1024);

// Writes cc.dat and one checked request X.hlt into a temporary directory once, then times
// ClassifyRequest on that file. Any result other than "ok" stops the run, with the result as its
// error.
void BM_ClassifyRequest(benchmark::State& state) {
  korvel::testing::TempDir dir;
  korvel::platform::posix::PosixFileSystem files;
  SeededRandom random(2);
  const std::vector<std::string> block = GenerateKeyLines(random, 16);
  dir.Write("cc.dat", BuildKeyReplacementRequest(block, "keys"));
  std::string body;
  // The body grows by whole 33-byte lines until it reaches range(0); for example, 1024 gives 32
  // lines, 1056 bytes. Bytes processed still use range(0).
  while (static_cast<std::int64_t>(body.size()) < state.range(0)) {
    body += "field=value,another field=12345\r\n";
  }
  dir.Write("X.hlt", BuildCheckedRequest(block, "REQUEST", "X", body, random));
  for (auto _ : state) {
    const std::string result = ClassifyRequest(files, dir.path(), dir / "X.hlt");
    if (result != "ok") state.SkipWithError(result.c_str());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClassifyRequest)->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024);

}  // namespace
