/*
 * Tests how TKorvelHOLService handles its worker's lifetime through a factory. ServiceStart
 * creates exactly one worker and reports started; ServiceStop terminates it, waits for it and
 * releases it, in that order. A factory that throws propagates the error, leaves no worker and no
 * start, and a later stop still reports stopped.
 */
#include "service/korvel_hol_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service_fakes.h"
#include "util/error.h"

namespace korvel::service {
namespace {

using ::testing::ElementsAre;

TEST(KorvelHOLServiceTest, StartCreatesTheWorkerAndStopTerminatesWaitsAndReleasesIt) {
  testing::ServiceProbe probe;
  TKorvelHOLService module(testing::FakeWorkerFactory(probe));
  EXPECT_FALSE(module.HasWorker());

  bool started = false;
  module.ServiceStart(started);
  EXPECT_TRUE(started);
  EXPECT_TRUE(module.HasWorker());
  EXPECT_THAT(probe.events, ElementsAre("create"));

  bool stopped = false;
  module.ServiceStop(stopped);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(module.HasWorker());
  EXPECT_THAT(probe.events, ElementsAre("create", "terminate", "wait", "release"));
}

TEST(KorvelHOLServiceTest, AFailedCreationLeavesNoWorkerAndReportsNoStart) {
  TKorvelHOLService module([]() -> std::unique_ptr<ServiceWorker> {
    throw Error("Thread creation error: Resource temporarily unavailable");
  });
  bool started = false;
  EXPECT_THROW(module.ServiceStart(started), Error);
  EXPECT_FALSE(started);
  EXPECT_FALSE(module.HasWorker());

  bool stopped = false;
  module.ServiceStop(stopped);
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace korvel::service
