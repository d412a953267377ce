// What changed between two snapshots of a fetch.
//
// Indexes follow the platform's rules: removed indexes are in the result
// before the change; inserted ones in the result after it; changed ones in
// the result after it; a move goes from an index before to an index after.
// Applied as one batch update (removals, insertions, moves), they turn the
// old list into the new one. Objects are matched by local identifier.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/photos/PhotoTypes.h"

namespace vortana::photos {

template <typename T>
struct ChangeDetails {
  FetchResult<T> fetchResultBeforeChanges;
  FetchResult<T> fetchResultAfterChanges;
  bool hasIncrementalChanges = true;
  std::vector<std::size_t> removedIndexes;
  std::vector<std::size_t> insertedIndexes;
  std::vector<std::size_t> changedIndexes;
  std::vector<std::pair<std::size_t, std::size_t>> moves;  // (before, after)
  std::vector<T> removedObjects;
  std::vector<T> insertedObjects;
  std::vector<T> changedObjects;

  bool hasChanges() const {
    return !removedIndexes.empty() || !insertedIndexes.empty() || !changedIndexes.empty() || !moves.empty();
  }

  // The details between two results; `changed` names objects whose content
  // changed (they count as changed where they are in both results).
  static ChangeDetails changeDetailsFromFetchResult(const FetchResult<T>& from, const FetchResult<T>& to,
                                                    const std::set<std::string>& changed) {
    ChangeDetails d;
    d.fetchResultBeforeChanges = from;
    d.fetchResultAfterChanges = to;
    std::map<std::string, std::size_t> before, after;
    for (std::size_t i = 0; i < from.count(); ++i) before[from.objectAtIndex(i).localIdentifier] = i;
    for (std::size_t j = 0; j < to.count(); ++j) after[to.objectAtIndex(j).localIdentifier] = j;

    // Common objects in old order, with their new positions.
    std::vector<std::pair<std::size_t, std::size_t>> common;  // (old, new)
    for (std::size_t i = 0; i < from.count(); ++i) {
      const auto it = after.find(from.objectAtIndex(i).localIdentifier);
      if (it == after.end()) {
        d.removedIndexes.push_back(i);
        d.removedObjects.push_back(from.objectAtIndex(i));
      } else {
        common.emplace_back(i, it->second);
      }
    }
    for (std::size_t j = 0; j < to.count(); ++j) {
      if (before.count(to.objectAtIndex(j).localIdentifier) == 0) {
        d.insertedIndexes.push_back(j);
        d.insertedObjects.push_back(to.objectAtIndex(j));
      }
    }
    // The objects that keep their relative order form the longest increasing
    // run of new positions; every other common object moves.
    std::vector<std::size_t> tails, tailIndex, previous(common.size(), SIZE_MAX);
    for (std::size_t k = 0; k < common.size(); ++k) {
      const std::size_t value = common[k].second;
      const auto pos = static_cast<std::size_t>(std::lower_bound(tails.begin(), tails.end(), value) - tails.begin());
      if (pos == tails.size()) {
        tails.push_back(value);
        tailIndex.push_back(k);
      } else {
        tails[pos] = value;
        tailIndex[pos] = k;
      }
      previous[k] = pos > 0 ? tailIndex[pos - 1] : SIZE_MAX;
    }
    std::vector<bool> stays(common.size(), false);
    for (std::size_t k = tailIndex.empty() ? SIZE_MAX : tailIndex.back(); k != SIZE_MAX; k = previous[k])
      stays[k] = true;
    for (std::size_t k = 0; k < common.size(); ++k)
      if (!stays[k]) d.moves.push_back(common[k]);
    std::sort(d.moves.begin(), d.moves.end(), [](const auto& a, const auto& b) { return a.second < b.second; });

    for (std::size_t j = 0; j < to.count(); ++j) {
      const std::string& id = to.objectAtIndex(j).localIdentifier;
      if (before.count(id) != 0 && changed.count(id) != 0) {
        d.changedIndexes.push_back(j);
        d.changedObjects.push_back(to.objectAtIndex(j));
      }
    }
    return d;
  }
};

// Applies details to the old list as one batch update: the new list.
template <typename T>
std::vector<std::string> applyChangeDetails(const std::vector<std::string>& old, const ChangeDetails<T>& d) {
  std::set<std::size_t> removed(d.removedIndexes.begin(), d.removedIndexes.end());
  std::set<std::size_t> movedFrom;
  std::map<std::size_t, std::size_t> movedTo;  // new → old
  for (const auto& [from, to] : d.moves) {
    movedFrom.insert(from);
    movedTo[to] = from;
  }
  std::vector<std::string> staying;
  for (std::size_t i = 0; i < old.size(); ++i)
    if (removed.count(i) == 0 && movedFrom.count(i) == 0) staying.push_back(old[i]);
  std::set<std::size_t> inserted(d.insertedIndexes.begin(), d.insertedIndexes.end());
  const std::size_t size = old.size() - removed.size() + inserted.size();
  std::vector<std::string> result;
  std::size_t next = 0, insertedNext = 0;
  for (std::size_t j = 0; j < size; ++j) {
    if (inserted.count(j) != 0) {
      result.push_back(d.insertedObjects[insertedNext++].localIdentifier);
    } else if (const auto it = movedTo.find(j); it != movedTo.end()) {
      result.push_back(old[it->second]);
    } else if (next < staying.size()) {
      result.push_back(staying[next++]);
    }
  }
  return result;
}

}  // namespace vortana::photos
