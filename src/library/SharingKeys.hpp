#pragma once

// The application's own credentials with the services it shares to: values
// of the build's configuration. Where each service lives is
// plat::ServiceHosts.
namespace SharingKeys {

inline constexpr const char* kTwitterConsumerKey = "fW3kQp7XzR1vB9nT4yL2aA";
inline constexpr const char* kTwitterConsumerSecret = "Jm5Hc8Ds2Kq9Wv4Xe7Rt1Yu6Io3Pa0Sd5Fg8Hj2Kl";
inline constexpr const char* kVimeoConsumerKey = "5c1e0f9a7b3d2e8f4a6b0c9d1e2f3a4b";
inline constexpr const char* kVimeoConsumerSecret = "9e8d7c6b5a4f3e2d";

}
