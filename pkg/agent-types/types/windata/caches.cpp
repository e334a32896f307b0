/*
 * Key-to-result stores for WMI rows, command output and registry trees. Each stores a value map
 * beside an error map under the same key. Set writes both maps, and Erase and Take remove from
 * both, so every stored value key keeps an error entry. Get goes through the shared Lookup, which
 * returns a pointer into the value map together with the stored error, or a not-found error that
 * names the key.
 */
#include "pkg/agent-types/types/windata/caches.h"

#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::windata {

namespace {

// The returned pointer refers to the map's own element, so it stays valid until that key is erased
// or taken; a later Set on the same key changes what it points at.
template <class T>
CacheEntry<T> Lookup(const std::map<std::string, T>& values,
                     const std::map<std::string, result::Error>& errors, const std::string& key,
                     const char* notFound) {
    auto v = values.find(key);
    if (v == values.end()) return {nullptr, result::Error(gofmt::Sprintf(notFound, key))};
    auto e = errors.find(key);
    // A missing error entry reads as an empty Error, which can only happen if the two maps have
    // drifted apart.
    return {&v->second, e == errors.end() ? result::Error() : e->second};
}

}  // namespace

void WMIQueryCache::Erase(const std::string& key) {
    cachedWMIData.erase(key);
    cachedWMIError.erase(key);
}

void WinExecCache::Erase(const std::string& key) {
    cachedExec.erase(key);
    cachedExecError.erase(key);
}

void RegistryRequestCache::Erase(const std::string& key) {
    cachedRegistry.erase(key);
    cachedRegistryError.erase(key);
}

// The tree is moved out before the node is erased; erasing first would destroy the only reference
// the cache held.
std::pair<std::shared_ptr<NetRegistryData>, result::Error> RegistryRequestCache::Take(
    const std::string& key) {
    auto v = cachedRegistry.find(key);
    if (v == cachedRegistry.end()) {
        return {nullptr, result::Error(gofmt::Sprintf("win registry cache key not found %s", key))};
    }
    std::shared_ptr<NetRegistryData> tree = std::move(v->second);
    cachedRegistry.erase(v);
    result::Error err;
    auto e = cachedRegistryError.find(key);
    if (e != cachedRegistryError.end()) {
        err = std::move(e->second);
        cachedRegistryError.erase(e);
    }
    return {std::move(tree), std::move(err)};
}

// An empty err is still stored, so Get finds an error entry for every stored key.
void WMIQueryCache::Set(const std::string& key, WMIRows rows, result::Error err) {
    cachedWMIData[key] = std::move(rows);
    cachedWMIError[key] = std::move(err);
}

CacheEntry<WMIRows> WMIQueryCache::Get(const std::string& key) const {
    return Lookup(cachedWMIData, cachedWMIError, key, "WMI cache key not found %s");
}

void WinExecCache::Set(const std::string& key, std::string output, result::Error err) {
    cachedExec[key] = std::move(output);
    cachedExecError[key] = std::move(err);
}

CacheEntry<std::string> WinExecCache::Get(const std::string& key) const {
    return Lookup(cachedExec, cachedExecError, key, "win exec cache key not found %s");
}

void RegistryRequestCache::Set(const std::string& key, std::shared_ptr<NetRegistryData> tree,
                               result::Error err) {
    cachedRegistry[key] = std::move(tree);
    cachedRegistryError[key] = std::move(err);
}

CacheEntry<std::shared_ptr<NetRegistryData>> RegistryRequestCache::Get(
    const std::string& key) const {
    return Lookup(cachedRegistry, cachedRegistryError, key, "win registry cache key not found %s");
}

}  // namespace quillet::windata
