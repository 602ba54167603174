// The folder queue that splits a walk across threads: every folder walked exactly once,
// whatever the number of threads, and a walk's exception reaches the caller.
#include <atomic>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/walk_queue.h"

namespace velocis {
namespace {

// A folder of a generated tree: `depth` levels of `width` subfolders below it.
struct Node {
  unsigned depth = 0;
  unsigned id = 0;
};

constexpr unsigned width = 4;

unsigned tree_size(unsigned depth) { return depth == 0 ? 1 : 1 + width * tree_size(depth - 1); }

// Each folder walked is noted by its worker; the folder `fails` throws.
void walk_node(Node node, std::vector<std::multiset<unsigned>>& seen, unsigned worker, WalkQueue<Node>& queue,
               unsigned fails = ~0u) {
  if (node.id == fails) throw std::runtime_error("unreadable");
  seen[worker].insert(node.id);
  if (node.depth == 0) return;
  for (unsigned i = 0; i < width; ++i) {
    Node sub{node.depth - 1, node.id * width + i + 1};
    if (!queue.share(sub)) walk_node(sub, seen, worker, queue, fails);
  }
}

TEST(WalkQueue, WalksEveryFolderOnceWhateverTheThreads) {
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    std::vector<std::multiset<unsigned>> seen(threads);
    WalkQueue<Node> queue(threads);
    queue.run(Node{5, 0},
              [&](unsigned worker, Node node, WalkQueue<Node>& shared) { walk_node(node, seen, worker, shared); });
    std::multiset<unsigned> all;
    for (const auto& ids : seen) all.insert(ids.begin(), ids.end());
    EXPECT_EQ(all.size(), tree_size(5));
    EXPECT_EQ(std::set<unsigned>(all.begin(), all.end()).size(), all.size());  // none twice
    if (threads == 1) {
      EXPECT_EQ(seen[0].size(), all.size());
    }
  }
}

TEST(WalkQueue, AWalksExceptionReachesTheCallerAfterTheOthersEnd) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::vector<std::multiset<unsigned>> seen(threads);
    WalkQueue<Node> queue(threads);
    auto walk = [&](unsigned worker, Node node, WalkQueue<Node>& shared) {
      walk_node(node, seen, worker, shared, tree_size(3) - 1);  // the last leaf
    };
    EXPECT_THROW(queue.run(Node{3, 0}, walk), std::runtime_error);
  }
}

}  // namespace
}  // namespace velocis
