#pragma once

// The application's own credentials with the services it shares to: values
// of the build's configuration. Where each service lives is
// plat::ServiceHosts.
namespace SharingKeys {

inline constexpr const char* kTwitterConsumerKey = "fW3kQp7XzR1vB9nT4yL2aA";
inline constexpr const char* kTwitterConsumerSecret = "Jm5Hc8Ds2Kq9Wv4Xe7Rt1Yu6Io3Pa0Sd5Fg8Hj2Kl";
inline constexpr const char* kVimeoConsumerKey = "5c1e0f9a7b3d2e8f4a6b0c9d1e2f3a4b";
inline constexpr const char* kVimeoConsumerSecret = "9e8d7c6b5a4f3e2d";
inline constexpr const char* kGoogleClientID = "318604457213-q4f8mv2kd7cj3tb1xw5ne9hz6ro0lsga.apps.googleusercontent.com";
inline constexpr const char* kGoogleClientSecret = "Xk3vQ9mB2tLw7Rz1Hc5Np8Ds";
inline constexpr const char* kYouTubeDeveloperKey = "AI39si7Lq2Vx9Tn4Kb8Wc1Zm6Pr3Jh5Yd0Fs2Ge7Au4Nk9Bt";

}
