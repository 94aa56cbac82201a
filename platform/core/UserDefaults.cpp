/*
 * Keeps settings in memory behind one mutex and mirrors them to a property-list file. All mutable
 * state lives in a shared State, so a save posted to the main run loop can hold it weakly and do
 * nothing once the store is gone. setObject and removeObjectForKey mark the state dirty, post at
 * most one pending save, then call that key's observers outside the lock. Reads look in the user's
 * values first, then in the registered defaults. loadLocked runs at construction and again from
 * synchronize when nothing is pending, and it replaces the in-memory values only when the file
 * parses.
 */
#include "platform/core/UserDefaults.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/RunLoop.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace plat {

namespace fs = std::filesystem;

// Shared by the observer list and the caller's token. removed is set under the mutex, so a call
// that changed() has already collected is skipped.
class UserDefaults::Observation {
public:
    std::string key;
    Observer observer;
    bool removed { false };
};

struct UserDefaults::State {
    mutable std::mutex mutex;
    fs::path file;
    Dictionary values;
    Dictionary registered;
    // The last read failure. A successful load clears it.
    std::optional<Error> loadError;
    // Set when the file failed to parse or had values skipped. The next save first moves the file
    // aside instead of overwriting it.
    bool keepCorruptFile { false };
    bool dirty { false };
    // Coalesces saves: however many changes come in before the main run loop turns, only one save
    // is posted.
    bool savePosted { false };
    std::vector<Token> observations;
    // Keys already warned about in readableValue, so each is logged at most once.
    std::set<std::string, std::less<>> wrongTypeLogged;

    // Why the last save failed, as logged: the same again is not logged
    // again, so a home that cannot be written says so once.
    std::string saveFailure;

    // Called with the mutex held.
    void saveFailed(std::string why)
    {
        if (why != saveFailure)
            plat::logErrorf("UserDefaults: cannot save %s: %s", file.c_str(), why.c_str());
        saveFailure = std::move(why);
    }

    // Called with the mutex held.
    bool saveLocked()
    {
        std::error_code ignored;
        // A folder that cannot be made is the cause to name, not the file
        // that then cannot be found in it.
        std::error_code folderError;
        // Runs on every save and does nothing when the folder already exists.
        fs::create_directories(file.parent_path(), folderError);
        if (folderError) {
            saveFailed("cannot create " + file.parent_path().string() + ": " + folderError.message());
            return false;
        }
        // If the move-aside fails, nothing is written, so the unreadable file is never
        // overwritten.
        if (keepCorruptFile && fs::exists(file, ignored)) {
            Error error;
            auto aside = moveAsideWithoutReplacing(file, ".corrupt", &error);
            if (!aside) {
                plat::logErrorf("UserDefaults: cannot move the unreadable %s aside (%s); not saving", file.c_str(),
                    error.localizedDescription().c_str());
                return false;
            }
            plat::logWarningf("UserDefaults: kept the unreadable %s as %s", file.c_str(), aside->c_str());
        }
        keepCorruptFile = false;
        Error error;
        if (!PropertyList::writeFile(Value(values), file, &error)) {
            saveFailed(error.localizedDescription());
            return false;
        }
        // A success forgets the last failure, so the same failure coming back later is logged
        // again.
        saveFailure.clear();
        dirty = false;
        return true;
    }

    void loadLocked()
    {
        std::error_code status;
        // The error_code overload reports a failed lookup through status instead of throwing. A
        // plainly absent file leaves status clear and keeps the current values.
        if (!fs::exists(file, status)) {
            // A folder that cannot be searched hides the file: say so rather
            // than start from empty settings without a word.
            if (status) {
                plat::logWarningf("UserDefaults: cannot look for %s: %s", file.c_str(), status.message().c_str());
                loadError = posixError(status.value(), file);
            }
            return;
        }
        Error error;
        std::optional<Dictionary> loaded;
        std::vector<PropertyList::SkippedEntry> skipped;
        if (auto bytes = plat::readFile(file, &error)) {
            std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            // On a read or parse failure, loaded stays empty and error holds why.
            loaded = PropertyList::parseDictionarySkippingBadValues(text, &skipped, &error);
            // A second, plain parse tells a file that is no property list apart from one whose
            // root is not a dictionary; only the latter gets the clearer message.
            if (!loaded && PropertyList::parse(text).has_value())
                error = Error::withDescription(PropertyList::kErrorDomain, PropertyList::kReadCorruptError,
                    "The settings file does not hold a dictionary.");
        }
        // On failure the values already in memory stay as they were, which matters when
        // synchronize reloads.
        if (!loaded) {
            plat::logWarningf("UserDefaults: cannot read %s: %s %s", file.c_str(), error.localizedDescription().c_str(),
                error.userInfo.get("NSDebugDescription").stringValue().value_or("").c_str());
            loadError = error;
            keepCorruptFile = true;
            return;
        }
        // One bad value costs that setting only; the file as it was is kept
        // aside at the first save.
        for (const auto& entry : skipped) {
            plat::logWarningf("UserDefaults: ignoring the unreadable value for \"%s\" in %s: %s", entry.key.c_str(), file.c_str(),
                entry.error.userInfo.get("NSDebugDescription").stringValue().value_or(entry.error.localizedDescription()).c_str());
        }
        values = std::move(*loaded);
        loadError.reset();
        keepCorruptFile = !skipped.empty();
    }
};

UserDefaults& UserDefaults::standardUserDefaults()
{
    // Built once under static-initialisation locking and never deleted, so its destructor's save
    // never runs at exit.
    static UserDefaults* standard = [] {
        std::string name = Bundle::main().bundleIdentifier().value_or("lenscrest") + ".plist";
        return new UserDefaults(preferencesDirectory() / name);
    }();
    return *standard;
}

// Reads the file at once; loadError() reports whether that worked.
UserDefaults::UserDefaults(fs::path file)
    : m_state(std::make_shared<State>())
{
    m_state->file = std::move(file);
    std::lock_guard lock(m_state->mutex);
    m_state->loadLocked();
}

// Unsaved changes are written here, synchronously. A save already posted then finds the weak State
// gone, unless it is running at that moment.
UserDefaults::~UserDefaults()
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->dirty)
        m_state->saveLocked();
}

const fs::path& UserDefaults::filePath() const
{
    return m_state->file;
}

std::optional<Error> UserDefaults::loadError() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->loadError;
}

Value UserDefaults::objectForKey(std::string_view key) const
{
    std::lock_guard lock(m_state->mutex);
    if (const Value* value = m_state->values.find(key))
        return *value;
    return m_state->registered.get(key);
}

// Strings, numbers and booleans pass through for the typed conversions to read. Arrays,
// dictionaries, data and dates read as null. The lock is taken again only to record the warned
// key.
Value UserDefaults::readableValue(std::string_view key, const char* wanted) const
{
    Value value = objectForKey(key);
    if (!(value.isArray() || value.isDictionary() || value.isData() || value.isDate()))
        return value;
    std::lock_guard lock(m_state->mutex);
    const char* found = value.isArray() ? "an array" : value.isDictionary() ? "a dictionary"
        : value.isData()                                                    ? "data"
                                                                            : "a date";
    if (m_state->wrongTypeLogged.insert(std::string(key)).second)
        plat::logWarningf("UserDefaults: the value for \"%.*s\" in %s is %s, not %s; read as nothing", int(key.size()),
            key.data(), m_state->file.c_str(), found, wanted);
    return Value();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    return readableValue(key, "a string").stringValue();
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const
{
    return readableValue(key, "a number").integerValue();
}

float UserDefaults::floatForKey(std::string_view key) const
{
    return float(readableValue(key, "a number").doubleValue());
}

double UserDefaults::doubleForKey(std::string_view key) const
{
    return readableValue(key, "a number").doubleValue();
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    return readableValue(key, "a boolean").boolValue();
}

bool UserDefaults::setObject(std::string_view key, Value value)
{
    if (value.isNull()) {
        removeObjectForKey(key);
        return true;
    }
    Error error;
    // A trial serialization refuses what could not be saved, before it reaches memory, so a later
    // save never fails on it.
    if (!PropertyList::serialize(value, &error)) {
        plat::logWarningf("UserDefaults: refusing a value for \"%.*s\" that a property list cannot hold: %s", int(key.size()),
            key.data(), describe(value).c_str());
        return false;
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->values.set(std::string(key), std::move(value));
    }
    // Called after the lock is released, since changed() takes it itself and then runs observers.
    changed(std::string(key));
    return true;
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->values.remove(key);
    }
    changed(std::string(key));
}

// Merges into earlier registrations, with a later value for the same key replacing the earlier
// one. It does not mark the store dirty or notify observers.
void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    std::lock_guard lock(m_state->mutex);
    for (auto& [key, value] : defaults)
        m_state->registered.set(key, value);
}

void UserDefaults::changed(const std::string& key)
{
    std::vector<Token> observations;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->dirty = true;
        if (!m_state->savePosted) {
            m_state->savePosted = true;
            // The weak capture keeps a pending save from extending the State's life.
            RunLoop::main().post([weakState = std::weak_ptr<State>(m_state)] {
                auto state = weakState.lock();
                if (!state)
                    return;
                std::lock_guard lock(state->mutex);
                state->savePosted = false;
                if (state->dirty)
                    state->saveLocked();
            });
        }
        // Observers are copied under the lock so that callbacks can add or remove observers while
        // the copy is walked.
        for (auto& observation : m_state->observations) {
            if (observation->key == key)
                observations.push_back(observation);
        }
    }
    // Read after the change, so after a remove the observer sees the registered default, or null.
    Value value = objectForKey(key);
    for (auto& observation : observations) {
        bool removed;
        {
            std::lock_guard lock(m_state->mutex);
            // Rechecked before each call, so an observer removed by an earlier callback in this
            // same pass is not called.
            removed = observation->removed;
        }
        if (!removed && observation->observer)
            observation->observer(key, value);
    }
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->dirty)
        return m_state->saveLocked();
    // A reload replaces values wholesale with the file's. A read that fails keeps the current
    // values and sets loadError.
    m_state->loadLocked();
    return true;
}

UserDefaults::Token UserDefaults::addObserver(std::string key, Observer observer)
{
    auto observation = std::make_shared<Observation>();
    observation->key = std::move(key);
    observation->observer = std::move(observer);
    std::lock_guard lock(m_state->mutex);
    m_state->observations.push_back(observation);
    return observation;
}

void UserDefaults::removeObserver(const Token& token)
{
    if (!token)
        return;
    std::lock_guard lock(m_state->mutex);
    // The flag covers the copy changed() may be walking, and the erase drops the store's own
    // reference.
    token->removed = true;
    std::erase(m_state->observations, token);
}

}
