/*
 * Keeps network logins in the desktop's secret service through libsecret, keyed by protocol,
 * server and port. The calls block, so each operation makes its own StTimeLimit, whose thread
 * cancels them when time runs out; a cancelled call then looks like any other failure and the
 * answer is false. Available and Add go through OpenDefaultCollection, while Find searches the
 * service directly. No operation asks for anything to be unlocked, and nothing is cached between
 * calls.
 */
#include "Platform/Network/PasswordStore.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// A service that does not answer within this time counts as absent: the
// login dialog must never hang on it.
constexpr auto kServiceTimeLimit = std::chrono::seconds(5);

// The names and types here must match what secret_attributes_build is given below: strings as char
// pointers, the port as an int. The null name ends the list.
const SecretSchema* NetworkSchema()
{
    static const SecretSchema schema = {"org.gnome.keyring.NetworkPassword",
                                        SECRET_SCHEMA_NONE,
                                        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

bool SessionBusSet()
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus != nullptr && *bus != '\0';
}

// Cancels the calls made through it once the time limit has passed.
class StTimeLimit {
public:
    // Members are built in the order they are declared, so mWatch has to stay last: its thread
    // uses the mutex, the condition and mDone at once.
    StTimeLimit() : mCancellable(g_cancellable_new()), mWatch([this] { Watch(); }) {}
    ~StTimeLimit()
    {
        {
            // Set under the mutex, so the watcher cannot miss the wake-up between testing mDone
            // and going to sleep.
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mWake.notify_one();
        // The watcher may still be cancelling, so the cancellable is released only after the
        // thread has ended.
        mWatch.join();
        g_object_unref(mCancellable);
    }
    GCancellable* cancellable() const { return mCancellable; }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // False means the time passed with mDone still unset. The limit runs from construction and
        // covers all calls of one operation together, not each call anew.
        if (!mWake.wait_for(lock, kServiceTimeLimit, [this] { return mDone; })) g_cancellable_cancel(mCancellable);
    }

    GCancellable* mCancellable;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mDone = false;
    std::thread mWatch;
};

// The default collection when it is there and unlocked: storing into a
// locked or missing one would ask the person through the desktop's prompt.
SecretCollection* OpenDefaultCollection(GCancellable* inCancel)
{
    if (!SessionBusSet()) return nullptr;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, inCancel, &error);
    if (service == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    // May be null without an error when no default collection is set. A collection that is
    // returned belongs to the caller, who must unref it.
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, inCancel, &error);
    g_object_unref(service);
    g_clear_error(&error);
    if (collection != nullptr && secret_collection_get_locked(collection)) {
        g_object_unref(collection);
        collection = nullptr;
    }
    return collection;
}

class SecretServiceStore : public IPasswordStore {
public:
    bool Available() override
    {
        StTimeLimit limit;
        SecretCollection* collection = OpenDefaultCollection(limit.cancellable());
        if (collection == nullptr) return false;
        g_object_unref(collection);
        return true;
    }

    bool Find(const std::string& inProtocol, const std::string& inServer, int inPort, std::string& outUser,
              std::string& outPassword) override
    {
        if (!SessionBusSet()) return false;
        StTimeLimit limit;
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, limit.cancellable(), &error);
        if (service == nullptr) {
            g_clear_error(&error);
            return false;
        }
        // The user is left out of the search, so logins of all users for this protocol, server and
        // port match.
        GHashTable* attributes = secret_attributes_build(NetworkSchema(), "server", inServer.c_str(), "protocol",
                                                         inProtocol.c_str(), "port", inPort, nullptr);
        // Locked items stay out: unlocking them would prompt.
        const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
        // SECRET_SEARCH_ALL is needed to compare several matches, as one alone would come back
        // otherwise. On failure the list is null, and the code below ends with false.
        GList* items =
            secret_service_search_sync(service, NetworkSchema(), attributes, flags, limit.cancellable(), &error);
        g_hash_table_unref(attributes);
        g_object_unref(service);
        g_clear_error(&error);

        SecretItem* newest = nullptr;
        for (GList* l = items; l != nullptr; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            if (secret_item_get_locked(item)) continue;
            // The latest change wins among unlocked items: with times 100, 300 (locked) and 200,
            // the one with 200 is taken. On equal times the earlier in the list stays.
            if (newest == nullptr || secret_item_get_modified(item) > secret_item_get_modified(newest)) newest = item;
        }
        bool found = false;
        if (newest != nullptr) {
            GHashTable* kept = secret_item_get_attributes(newest);
            SecretValue* value = secret_item_get_secret(newest);
            const char* user = static_cast<const char*>(g_hash_table_lookup(kept, "user"));
            // Null unless the secret is stored as plain text, which is why Add names "text/plain".
            const char* password = value != nullptr ? secret_value_get_text(value) : nullptr;
            if (user != nullptr && *user != '\0' && value != nullptr && password != nullptr) {
                // Copied before the unrefs below, since both pointers reach into kept and value.
                // Without a usable login the outputs stay untouched.
                outUser = user;
                outPassword = password;
                found = true;
            }
            if (value != nullptr) secret_value_unref(value);
            g_hash_table_unref(kept);
        }
        g_list_free_full(items, g_object_unref);
        return found;
    }

    bool Add(const std::string& inProtocol, const std::string& inServer, int inPort, const std::string& inUser,
             const std::string& inPassword) override
    {
        // Find passes over items with an empty user, so such a login could not be read back.
        if (inUser.empty()) return false;
        StTimeLimit limit;
        SecretCollection* collection = OpenDefaultCollection(limit.cancellable());
        if (collection == nullptr) return false;
        GHashTable* attributes =
            secret_attributes_build(NetworkSchema(), "user", inUser.c_str(), "server", inServer.c_str(), "protocol",
                                    inProtocol.c_str(), "port", inPort, nullptr);
        const std::string label = inUser + "@" + inServer + ":" + std::to_string(inPort) + " (" + inProtocol + ")";
        // The length -1 makes libsecret measure the text up to its terminating null.
        SecretValue* value = secret_value_new(inPassword.c_str(), -1, "text/plain");
        GError* error = nullptr;
        // Replaces an item with the same four attributes, so a new password for a known user
        // overwrites the old one. Another user gets an item of its own, and Find then prefers the
        // one changed last.
        SecretItem* item = secret_item_create_sync(collection, NetworkSchema(), attributes, label.c_str(), value,
                                                   SECRET_ITEM_CREATE_REPLACE, limit.cancellable(), &error);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        g_object_unref(collection);
        g_clear_error(&error);
        if (item == nullptr) return false;
        g_object_unref(item);
        return true;
    }
};

}  // namespace

template <>
IPasswordStore& ServiceSlot<IPasswordStore>::Default()
{
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // callers.
    static SecretServiceStore sDefault;
    return sDefault;
}
