#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The settings store: values by key, kept as an XML property list. Changes
// are saved on the main run loop's next turn, by synchronize(), or when the
// store goes away (the standard store lives on: whoever ends the process
// synchronizes it first); each save replaces the file atomically. Values read
// through the platform's rules: boolForKey("YES") is true, integerForKey("24")
// is 24, stringForKey of a number is its text. A value in the file that
// cannot be read (an <integer> that is no number, say) is left out with one
// log line, keeping every other setting. Thread-safe.
class UserDefaults {
public:
    // Library/Preferences/<bundle identifier>.plist in the application home.
    static UserDefaults& standardUserDefaults();
    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& filePath() const;
    // Why the file could not be read when the store was opened; such a file
    // is left as it was until the first save, which first moves it to
    // "<name>.corrupt" ("<name>.corrupt-2" and on when that is taken) so
    // that nothing is lost.
    std::optional<Error> loadError() const;

    // The value the user set, else the registered default, else null.
    Value objectForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    // The typed readers above read an array, dictionary, data or date as
    // nothing; that is logged once per key.

    // A null value removes the key. Values a property list cannot hold are
    // refused (logged, false).
    bool setObject(std::string_view key, Value value);
    void setInteger(std::string_view key, std::int64_t value) { setObject(key, Value(value)); }
    void setFloat(std::string_view key, float value) { setObject(key, Value(value)); }
    void setDouble(std::string_view key, double value) { setObject(key, Value(value)); }
    void setBool(std::string_view key, bool value) { setObject(key, Value(value)); }
    void removeObjectForKey(std::string_view key);

    // Defaults for keys the user has not set; never saved, never override.
    void registerDefaults(const Dictionary& defaults);

    // Saves pending changes; with none, reads back what others saved.
    // False when the file could not be written (the changes stay pending).
    bool synchronize();

    // Called after every set and remove of `key`, on the changing thread,
    // with the key's value from then on.
    using Observer = std::function<void(const std::string& key, const Value& value)>;
    class Observation;
    using Token = std::shared_ptr<Observation>;
    Token addObserver(std::string key, Observer observer);
    // Safe inside an observer, including the one being removed.
    void removeObserver(const Token& token);

private:
    struct State;
    void changed(const std::string& key);
    Value readableValue(std::string_view key, const char* wanted) const;
    std::shared_ptr<State> m_state;
};

}
