// The keyed result caches that a declared batch fills: for each request key
// the value read and the error of the read (nil when it succeeded). A key
// present in a value map always has an entry in the matching error map.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "pkg/agent-types/types/windata/net_registry_data.h"
#include "pkg/agent-types/types/windata/wmi_query.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::windata {

// What a cache holds under one key. value is null when the key is not stored;
// err is then the cache's not-found error.
template <class T>
struct CacheEntry {
    const T* value = nullptr;
    result::Error err;
};

class WMIQueryCache {
  public:
    void Set(const std::string& key, WMIRows rows, result::Error err);
    bool Has(const std::string& key) const { return cachedWMIData.count(key) != 0; }
    // The stored rows and error; otherwise "WMI cache key not found <key>".
    CacheEntry<WMIRows> Get(const std::string& key) const;
    size_t Size() const { return cachedWMIData.size(); }
    // Frees what is stored under key (nothing when nothing is).
    void Erase(const std::string& key);

  private:
    std::map<std::string, WMIRows> cachedWMIData;
    std::map<std::string, result::Error> cachedWMIError;
};

class WinExecCache {
  public:
    void Set(const std::string& key, std::string output, result::Error err);
    bool Has(const std::string& key) const { return cachedExec.count(key) != 0; }
    // The stored output and error; otherwise "win exec cache key not found <key>".
    CacheEntry<std::string> Get(const std::string& key) const;
    size_t Size() const { return cachedExec.size(); }
    void Erase(const std::string& key);

  private:
    std::map<std::string, std::string> cachedExec;
    std::map<std::string, result::Error> cachedExecError;
};

class RegistryRequestCache {
  public:
    void Set(const std::string& key, std::shared_ptr<NetRegistryData> tree, result::Error err);
    bool Has(const std::string& key) const { return cachedRegistry.count(key) != 0; }
    // The stored tree reference (which may itself be null) and error;
    // otherwise "win registry cache key not found <key>".
    CacheEntry<std::shared_ptr<NetRegistryData>> Get(const std::string& key) const;
    size_t Size() const { return cachedRegistry.size(); }
    void Erase(const std::string& key);
    // Removes what is stored under key and hands it over: the tree (null
    // when none was stored) and the error; a key not stored answers Get's
    // not-found error.
    std::pair<std::shared_ptr<NetRegistryData>, result::Error> Take(const std::string& key);

  private:
    std::map<std::string, std::shared_ptr<NetRegistryData>> cachedRegistry;
    std::map<std::string, result::Error> cachedRegistryError;
};

}  // namespace quillet::windata
