#include "torq/catalogue/state.h"

#include "torq/archive/img_archive.h"
#include "torq/formats/txd_reader.h"
#include "torq/formats/dff_reader.h"

namespace torq::catalogue {

const std::string* TListBox::selected() const {
  if (item_index < 0 || item_index >= static_cast<int>(items.size())) return nullptr;
  return &items[static_cast<std::size_t>(item_index)];
}

TorqState::TorqState() = default;
TorqState::~TorqState() = default;
TorqState::TorqState(TorqState&&) noexcept = default;
TorqState& TorqState::operator=(TorqState&&) noexcept = default;

TListBox& TorqState::list(ListKind kind) {
  switch (kind) {
    case ListKind::cars:
      return box_cars;
    case ListKind::weap:
      return box_weap;
    case ListKind::peds:
      break;
  }
  return box_peds;
}

const TListBox& TorqState::list(ListKind kind) const { return const_cast<TorqState&>(*this).list(kind); }

}  // namespace torq::catalogue
