// The failure states of a run and the numbers of the messages (text group 7) the installer
// shows, in one place and one name per number. InstallState holds the number of the
// message that tells the failure, so a state and its message share their number.
#pragma once

#include <cstdint>

// ---- failure states (InstallState; 0 = none) --------------------------------------------
constexpr int32_t StateInvalidFolder = 5;
constexpr int32_t StateDiskTooSmall = 11;
constexpr int32_t StateNoMemory = 12;
constexpr int32_t StateCancelledAtDisk = 15;  // the user cancelled at a disk request
constexpr int32_t StateCannotOpenData = 16;
constexpr int32_t StateCannotCreateTemp = 17;
constexpr int32_t StateReadFailed = 18;
constexpr int32_t StateWriteFailed = 19;
constexpr int32_t StateDamagedFile = 21;
constexpr int32_t StateAccessDenied = 22;
constexpr int32_t StateInvalidData = 31;

// ---- messages (text group 7) ------------------------------------------------------------
constexpr int MessageTitle = 0;
constexpr int MessageBrowseTitle = 1;
constexpr int MessageChecking = 4;
constexpr int MessageInvalidFolder = 5;
constexpr int MessageReadOnlyQuestion = 7;
constexpr int MessageDiskTooSmall = 11;
constexpr int MessageCancelQuestion = 13;  // stop the installation? (pages and disk request)
constexpr int MessageCancelled = 15;
constexpr int MessageCannotCreate = 17;
constexpr int MessageAccessDenied = 22;
constexpr int MessageDiskRequest = 28;
constexpr int MessageNewerVersion = 29;
constexpr int MessageOtherLanguage = 30;
constexpr int MessageInvalidData = 31;
constexpr int MessageDamagedFile = 32;
