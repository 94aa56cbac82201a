// The loopback OAuth 1.0a provider the sign-in tests use, built into this
// program too for the Vimeo road.
#include "tests/src/google/signin/OAuthTestProvider.cpp"
