#pragma once

#include <memory>

namespace cloud {

// A live listener. Destroying the object removes the listener; no callback
// runs afterwards.
class Subscription {
public:
  virtual ~Subscription() = default;
};
using SubscriptionPtr = std::unique_ptr<Subscription>;

}  // namespace cloud
