#pragma once

namespace plat {

// How the keyboard behaves for a text input; recorded for the input's
// owner, the stand-in keyboard types the same whatever they are.
enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress
};
enum class ReturnKeyType {
    Default,
    Go,
    Google,
    Join,
    Next,
    Route,
    Search,
    Send,
    Yahoo,
    Done,
    EmergencyCall
};
enum class AutocapitalizationType {
    None,
    Words,
    Sentences,
    AllCharacters
};
enum class AutocorrectionType {
    Default,
    No,
    Yes
};

struct TextInputTraits {
    KeyboardType keyboardType { KeyboardType::Default };
    ReturnKeyType returnKeyType { ReturnKeyType::Default };
    AutocapitalizationType autocapitalizationType { AutocapitalizationType::Sentences };
    AutocorrectionType autocorrectionType { AutocorrectionType::Default };
    bool enablesReturnKeyAutomatically { false };
    bool secureTextEntry { false };
};

}
