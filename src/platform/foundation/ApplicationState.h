// Where the application stands in its life, as the platform reports it,
// and the notification that it is about to come back from the background
// (posted on the default centre while the state still reads background).
#pragma once

namespace vortana {

enum class ApplicationState : int { Active = 0, Inactive = 1, Background = 2 };

inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForeground";

}  // namespace vortana
