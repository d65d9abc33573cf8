/*
 * Routes console control events into a single process-wide channel. Create records the channel in
 * gChannel and then installs OnConsoleEvent, which pushes each event as a Stop request. The
 * destructor unregisters the channel and sets runOver_, which releases a handler held by a close,
 * logoff or shutdown event.
 */
#include "win32/console_stop_channel.h"

#include <mutex>
#include <utility>

#include "win32/win32_error.h"

namespace korvel::platform::win32 {
namespace {

std::mutex gMutex;
ConsoleStopChannel* gChannel = nullptr;  // guarded by gMutex

}  // namespace

Result<std::unique_ptr<ConsoleStopChannel>> ConsoleStopChannel::Create() {
  Handle runOver(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!runOver.valid()) return LastError();
  std::unique_ptr<ConsoleStopChannel> channel(new ConsoleStopChannel(std::move(runOver)));
  {
    std::lock_guard lock(gMutex);
    if (gChannel != nullptr) return Win32Error(ERROR_ALREADY_EXISTS);
    gChannel = channel.get();
  }
  // gChannel is set before the handler is installed, so the first event already finds the channel.
  if (!::SetConsoleCtrlHandler(&ConsoleStopChannel::OnConsoleEvent, TRUE)) {
    const OsError error = LastError();
    std::lock_guard lock(gMutex);
    // Undoes the registration so that a later Create can succeed.
    gChannel = nullptr;
    return error;
  }
  return channel;
}

ConsoleStopChannel::~ConsoleStopChannel() {
  {
    std::lock_guard lock(gMutex);
    gChannel = nullptr;
  }
  ::SetEvent(runOver_.get());
  ::SetConsoleCtrlHandler(&ConsoleStopChannel::OnConsoleEvent, FALSE);
}

BOOL WINAPI ConsoleStopChannel::OnConsoleEvent(DWORD event) {
  HANDLE runOver = nullptr;
  {
    std::lock_guard lock(gMutex);
    // Returning FALSE passes the event on to the next handler in the chain.
    if (gChannel == nullptr) return FALSE;
    gChannel->requests_.Push(ControlRequest{ControlKind::Stop, static_cast<int>(event)});
    // The handle is copied under the lock and waited on outside it, so the destructor can still
    // take gMutex and set the event.
    runOver = gChannel->runOver_.get();
  }
  // After Ctrl+C or Ctrl+Break the process keeps running, so there is nothing to wait for.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // Closing, logoff, shutdown: the process ends when this returns.
  ::WaitForSingleObject(runOver, INFINITE);
  return TRUE;
}

}  // namespace korvel::platform::win32
