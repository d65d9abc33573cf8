#include "relay/recovery.h"

#include "relay/publication.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"

namespace korvel::relay {
namespace {

// The files of one taken request.
struct TakenRequest {
  std::size_t pairIndex = 0;
  std::string takenPath;
  std::string rawPath;
  std::string stagedPath;
  std::string publishedPath;
  std::string markerPath;
};

std::vector<TakenRequest> TakenRequests(const RelayContext& context) {
  std::vector<TakenRequest> requests;
  for (std::size_t i = 0; i < context.pairs.size(); ++i) {
    const DirectoryPair& pair = context.pairs[i];
    for (const std::string& name :
         util::ScanFileNames(context.platform.files, context.platform.clock, pair.linkDir,
                             std::string(protocol::kTakenMask), context.settings.scanPause)) {
      TakenRequest request;
      request.pairIndex = i;
      request.takenPath = pair.linkDir + name;
      request.rawPath = pair.responseDir + util::ChangeFileExt(name, protocol::kRawResponseExt);
      request.stagedPath = util::ChangeFileExt(request.rawPath, protocol::kStagedResponseExt);
      request.publishedPath =
          util::ChangeFileExt(request.rawPath, protocol::kPublishedResponseExt);
      request.markerPath = pair.responseControlDir + util::FileNamePart(request.publishedPath);
      requests.push_back(std::move(request));
    }
  }
  return requests;
}

void Answer(const RelayContext& context, const TakenRequest& request) {
  platform::FileSystem& files = context.platform.files;
  if (files.FileExists(request.stagedPath)) {
    context.Trace("recovered answer " + request.stagedPath);
    FinishStagedPublication(context, PublicationOf(context, request.pairIndex, request.stagedPath,
                                                   request.takenPath));
    return;
  }
  // Its answer took its final name, and only the marker (or the taken request's deletion) is
  // owed: an earlier answer of this name was removed before the request was taken, so a
  // published response beside a taken request is always its own.
  if (files.FileExists(request.publishedPath)) {
    if (context.settings.useControlFile && !files.FileExists(request.markerPath)) {
      util::WriteFileText(files, request.markerPath, "");
    }
    platform::IgnoreFailure(files.RemoveFile(request.takenPath));
    context.Trace("completed publication " + request.publishedPath);
    return;
  }
  context.Trace("no complete answer for " + request.takenPath);
  platform::IgnoreFailure(files.RemoveFile(request.rawPath));
  PublishOwnAnswer(context, request.pairIndex, request.rawPath, request.takenPath,
                   protocol::kInternalErrorAnswer);
}

}  // namespace

void StageCompleteAnswers(const RelayContext& context) {
  for (const TakenRequest& request : TakenRequests(context)) {
    // Fails while a writer holds the raw response, and when there is none: both mean that
    // no complete answer stands under the raw name.
    if (context.platform.files.FileExists(request.rawPath)) {
      platform::IgnoreFailure(context.platform.files.Rename(request.rawPath, request.stagedPath));
    }
  }
}

void AnswerTakenRequests(const RelayContext& context) {
  for (const TakenRequest& request : TakenRequests(context)) {
    try {
      Answer(context, request);
    } catch (const std::exception& e) {
      context.Report(e.what(), CurrentFailureCode());
    }
  }
}

void ClearLeftovers(const RelayContext& context) {
  for (std::size_t i = 0; i < context.pairs.size(); ++i) {
    const DirectoryPair& pair = context.pairs[i];
    // A seal cut short by a crash never reached its request's name: what it left is nobody's.
    platform::IgnoreFailure(context.platform.files.ClearSealRemnants(pair.linkDir));
    for (const std::string_view mask : {protocol::kRawResponseMask, protocol::kDraftAnswerMask}) {
      util::DeleteMatchingFiles(context.platform.files, context.platform.clock, pair.responseDir,
                                std::string(mask), context.settings.scanPause);
    }
    for (const std::string& name : util::ScanFileNames(
             context.platform.files, context.platform.clock, pair.responseDir,
             std::string(protocol::kStagedResponseMask), context.settings.scanPause)) {
      const std::string staged = pair.responseDir + name;
      if (IsPublicationPending(context, staged)) continue;
      try {
        FinishStagedPublication(context, PublicationOf(context, i, staged, {}));
      } catch (const std::exception& e) {
        context.Report(e.what(), CurrentFailureCode());
      }
    }
  }
}

}  // namespace korvel::relay
