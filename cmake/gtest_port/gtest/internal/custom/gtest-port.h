// GoogleTest's customisation point (found before its own empty one), for the mingw build.
// The win32 thread model of mingw's libstdc++ has no std::mutex or std::condition_variable;
// GoogleTest needs them only for Notification, so Notification is given here over a Win32
// event, and GTEST_HAS_NOTIFICATION_ tells GoogleTest not to define its own.
#ifndef RAV_GTEST_CUSTOM_PORT_H
#define RAV_GTEST_CUSTOM_PORT_H

#if defined(_WIN32) && defined(GTEST_HAS_NOTIFICATION_) && GTEST_HAS_NOTIFICATION_
#include <windows.h>

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace internal
}  // namespace testing
#endif

#endif  // RAV_GTEST_CUSTOM_PORT_H
