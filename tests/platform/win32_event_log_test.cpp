/*
 * Checks two pieces of the event log support: how EventDetails turns an entry's optional fields
 * into text, and how AddEventSource and RemoveEventSource write and delete a real event source
 * under HKEY_LOCAL_MACHINE. The second test reads the registered values back through the registry
 * API and then removes the source twice in a row.
 */
#include "platform/win32/win32_event_log.h"

#include <gtest/gtest.h>

#include "platform/win32/event_source_registration.h"
#include "platform/win32/win32_api.h"

namespace korvel::platform::win32 {
namespace {

TEST(Win32EventLogTest, DetailsAreOneLineForEachFieldTheEntryHas) {
  EventEntry entry = TextEntry(EventKind::Information, "KorvelHOLService", "queued");
  // A text entry with no request, directories or error code gives empty details.
  EXPECT_EQ(EventDetails(entry), "");
  entry.request = "x.hlq";
  entry.linkDir = "C:\\l\\";
  entry.responseDir = "C:\\r\\";
  entry.errorCode = 5;
  // Present fields come in a fixed order, request, link directory, response directory, system
  // error, joined by CRLF with no separator after the last one.
  EXPECT_EQ(EventDetails(entry),
            "Request: x.hlq\r\nLink directory: C:\\l\\\r\nResponse directory: C:\\r\\\r\n"
            "System error: 5");
}

std::string ReadText(HKEY key, const char* name, DWORD& type) {
  char buffer[1024];
  DWORD size = sizeof buffer;
  if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS) {
    return "(missing)";
  }
  // The reported size counts the NUL stored after the text, so a stored "abc" reports 4 and comes
  // back as "abc"; a size of 0 gives an empty string.
  return std::string(buffer, size > 0 ? size - 1 : 0);
}

TEST(Win32EventLogTest, TheEventSourceNamesTheProgramAsItsMessageFileUntilRemoved) {
  const std::string source = "KorvelHOLServiceTest";
  const std::string program = "C:\\Program Files\\Korvel\\korvelholsvc.exe";
  ASSERT_TRUE(AddEventSource(source, program).ok());

  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, EventSourceKey(source).c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(ReadText(key, "EventMessageFile", type), program);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  DWORD types = 0;
  DWORD size = sizeof types;
  EXPECT_EQ(::RegQueryValueExA(key, "TypesSupported", nullptr, &type,
                               reinterpret_cast<BYTE*>(&types), &size),
            ERROR_SUCCESS);
  // The source declares all three of error, warning and information.
  EXPECT_EQ(types, static_cast<DWORD>(EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE |
                                      EVENTLOG_INFORMATION_TYPE));
  ::RegCloseKey(key);

  EXPECT_TRUE(RemoveEventSource(source).ok());
  EXPECT_NE(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, EventSourceKey(source).c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // Removing a source that is no longer registered still succeeds.
  EXPECT_TRUE(RemoveEventSource(source).ok()) << "a source that is not registered";
}

}  // namespace
}  // namespace korvel::platform::win32
