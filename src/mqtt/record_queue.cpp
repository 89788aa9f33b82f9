#include "mqtt/record_queue.h"

namespace sd::mqtt {

bool RecordQueue::Push(std::string record) {
  bool dropped = false;
  if (size() >= limit_) {
    // The oldest goes (never an acknowledged one: those leave the front at
    // once), then any acknowledged ones that were held behind it.
    entries_.pop_front();
    if (sent_ > 0) --sent_;
    PopAcknowledged();
    ++dropped_;
    dropped = true;
  }
  entries_.push_back(Entry{std::move(record)});
  return dropped;
}

const std::string* RecordQueue::NextToSend() const {
  return sent_ < entries_.size() ? &entries_[sent_].record : nullptr;
}

void RecordQueue::MarkSent(int mid) {
  if (sent_ < entries_.size()) entries_[sent_++].mid = mid;
}

bool RecordQueue::Acknowledge(int mid) {
  for (std::size_t i = 0; i < sent_; ++i) {
    Entry& entry = entries_[i];
    if (entry.mid == mid && !entry.acknowledged) {
      entry.acknowledged = true;
      ++acknowledged_;
      PopAcknowledged();
      return true;
    }
  }
  return false;
}

void RecordQueue::Resend() {
  // Acknowledged records held behind an older one are delivered: they go.
  std::deque<Entry> kept;
  for (Entry& entry : entries_) {
    if (entry.acknowledged) continue;
    entry.mid = 0;
    kept.push_back(std::move(entry));
  }
  entries_ = std::move(kept);
  sent_ = 0;
  acknowledged_ = 0;
}

void RecordQueue::PopAcknowledged() {
  while (!entries_.empty() && entries_.front().acknowledged) {
    entries_.pop_front();
    --acknowledged_;
    if (sent_ > 0) --sent_;
  }
}

}  // namespace sd::mqtt
