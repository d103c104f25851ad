#pragma once
// What the main window and its command groups work with: the profile
// state and the platform services, made by the start-up routine (or by a
// test) and living as long as the main window.

class APICalls;
class ProfileContext;

struct AppServices {
    ProfileContext &profiles;
    // The dial-up connection; none means the phonebook cannot be listed.
    APICalls *dialup = nullptr;
};
