/*
 * Shows the games found in a list with drawn badges and lets the user open one or browse to a
 * folder, leaving the result in chosen(). GameListModel reads the window's own vector through a
 * reference and turns each FoundGame into a title, icon, folder, source text and open-now flag;
 * GameDelegate paints those roles as three lines beside the icon. Open, a double click or a
 * browsed folder that holds a game set chosen_ and accept the dialog. Quit or Cancel rejects it
 * with chosen_ still empty. The note under the list carries hints and browse failures.
 */
#include "torq/app/windows/game_chooser_window.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "torq/app/platform/dialogs.h"
#include "torq/app/windows/window_rules.h"

namespace torq::app {

namespace {

// One game's badge: gradient colours from top-left to bottom-right, the colour of the mark, and
// the mark's text.
struct GameLook {
  QColor top;
  QColor bottom;
  QColor mark;
  const char* text;
};

// Any kind not listed gets a grey badge marked "?".
GameLook look_of(int game_kind) {
  switch (game_kind) {
    case kGta3:
      return {QColor(96, 104, 116), QColor(28, 31, 36), QColor(240, 240, 240), "III"};
    case kViceCity:
      return {QColor(236, 92, 170), QColor(46, 178, 214), QColor(255, 255, 255), "VC"};
    case kSanAndreas:
      return {QColor(110, 168, 72), QColor(34, 74, 30), QColor(246, 196, 80), "SA"};
    default:
      return {QColor(70, 76, 86), QColor(40, 44, 50), QColor(200, 200, 200), "?"};
  }
}

// Two or three lines a game: title, folder, where found and executable.
class GameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  static constexpr int kIcon = 48;
  static constexpr int kPad = 8;

  // Tall enough for three text lines plus 4 pixels of gaps, or for the icon if that is taller,
  // plus padding above and below. With a 16-pixel font height: max(48, 52) + 16 = 68.
  static int row_height(const QFontMetrics& metrics) { return std::max(kIcon, metrics.height() * 3 + 4) + 2 * kPad; }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {360, row_height(option.fontMetrics)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    // The style's own selection and hover painting is not used; both are drawn here with palette
    // colours.
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& pal = option.palette;
    if (selected) {
      painter->fillRect(option.rect, pal.color(QPalette::Highlight));
    } else if ((option.state & QStyle::State_MouseOver) != 0) {
      painter->fillRect(option.rect, pal.color(QPalette::AlternateBase));
    }
    // Content area inset by kPad on every side; the icon is centred vertically in it at the left.
    const QRect r = option.rect.adjusted(kPad, kPad, -kPad, -kPad);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    icon.paint(painter, QRect(r.left(), r.top() + (r.height() - kIcon) / 2, kIcon, kIcon));

    const QColor text = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    QColor dim = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::PlaceholderText);
    // Text starts 12 pixels right of the icon and runs to the inset's right edge.
    const int left = r.left() + kIcon + 12;
    const int width = r.right() - left;
    const int line = option.fontMetrics.height();
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(text);
    // Line one holds the bold title. Line two holds the folder, elided in the middle so its start
    // and end stay visible. Line three holds where the game was found and its executable, in the
    // dimmer colour.
    painter->drawText(QRect(left, r.top(), width, line), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->setFont(option.font);
    const QString folder = index.data(GameListModel::FolderRole).toString();
    painter->drawText(QRect(left, r.top() + line + 2, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(folder, Qt::ElideMiddle, width));
    painter->setPen(dim);
    QString facts = index.data(GameListModel::SourceRole).toString() + QStringLiteral("  \u00b7  ") +
                    index.data(GameListModel::ExecutableRole).toString();
    if (index.data(GameListModel::OpenNowRole).toBool()) facts += QStringLiteral("  \u00b7  open now");
    painter->drawText(QRect(left, r.top() + 2 * line + 4, width, line), Qt::AlignLeft | Qt::AlignVCenter, facts);
    // save and restore keep the font and pen changes from carrying into the next row's painting.
    painter->restore();
  }
};

// The native path string is read as UTF-8 by fromStdString.
QString path_text(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

QImage game_icon_image(int game_kind, int size) {
  const GameLook look = look_of(game_kind);
  // Premultiplied ARGB cleared to transparent, so the corners outside the rounded badge stay
  // see-through.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The badge is inset 4% on each side: at 48 pixels it starts at 1.92 and is 44.16 wide, with
  // corners of radius 9.6.
  const QRectF box(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, look.top);
  fill.setColorAt(1, look.bottom);
  QPainterPath badge;
  badge.addRoundedRect(box, size * 0.2, size * 0.2);
  p.fillPath(badge, fill);
  // The outline is at least 1 pixel wide and thickens with size: 1 at 16, 1.5 at 48, 2 at 64.
  p.setPen(QPen(QColor(0, 0, 0, 140), std::max(1.0, size / 32.0)));
  p.drawPath(badge);
  // A light band across the top, like the games' box art.
  QPainterPath shine;
  // The band sits 8% in from the badge's sides and 7% below its top, 18% of the size high, with
  // half that as its corner radius.
  shine.addRoundedRect(
      QRectF(box.left() + size * 0.08, box.top() + size * 0.07, box.width() - size * 0.16, size * 0.18), size * 0.09,
      size * 0.09);
  p.fillPath(shine, QColor(255, 255, 255, 46));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  // Three-letter marks get a smaller font than two-letter ones: at 48 pixels, III is 16 pixels and
  // VC or SA is 20.
  font.setPixelSize(static_cast<int>(size * (std::string_view(look.text).size() > 2 ? 0.34 : 0.42)));
  p.setFont(font);
  // The mark is drawn twice: first as a translucent black shadow shifted down and right, then in
  // the mark colour on top.
  p.setPen(QColor(0, 0, 0, 120));
  p.drawText(box.translated(size * 0.025, size * 0.035), Qt::AlignCenter, QString::fromLatin1(look.text));
  p.setPen(look.mark);
  p.drawText(box, Qt::AlignCenter, QString::fromLatin1(look.text));
  return image;
}

QIcon game_icon(int game_kind) {
  QIcon icon;
  // One pixmap per common size, so QIcon picks a drawn size close to the one asked for instead of
  // scaling one image.
  for (int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(game_icon_image(game_kind, size)));
  return icon;
}

QString game_title(int game_kind) {
  switch (game_kind) {
    case kGta3:
      return QStringLiteral("Grand Theft Auto III");
    case kViceCity:
      return QStringLiteral("Grand Theft Auto: Vice City");
    case kSanAndreas:
      return QStringLiteral("Grand Theft Auto: San Andreas");
    default:
      return QStringLiteral("No game");
  }
}

// GameSource::given breaks out to the shared fallback, which also serves any value outside the
// listed enumerators.
QString game_source_text(GameSource source) {
  switch (source) {
    case GameSource::steam:
      return QStringLiteral("Steam library");
    case GameSource::wine:
      return QStringLiteral("wine prefix");
    case GameSource::remembered:
      return QStringLiteral("chosen before");
    case GameSource::given:
      break;
  }
  return QStringLiteral("chosen folder");
}

// ------------------------------------------------------------------ model

GameListModel::GameListModel(const std::vector<FoundGame>& games, QObject* parent)
    : QAbstractListModel(parent), games_(games) {}

int GameListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has children.
  return parent.isValid() ? 0 : static_cast<int>(games_.size());
}

QVariant GameListModel::data(const QModelIndex& index, int role) const {
  // Indexes past the end, or invalid ones, give an empty QVariant.
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const FoundGame& game = games_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return game_title(game.kind);
    case Qt::DecorationRole:
      return game_icon(game.kind);
    case Qt::ToolTipRole:
      // The tooltip is the executable's full path, folder joined with the file name.
      return path_text(game.folder / game.executable);
    case FolderRole:
      return path_text(game.folder);
    case SourceRole:
      return game_source_text(game.source);
    case ExecutableRole:
      return path_text(game.executable);
    case OpenNowRole:
      // True for at most one row, the one set_open_row named; -1 matches none.
      return index.row() == open_row_;
    default:
      return {};
  }
}

// ------------------------------------------------------------------ window

GameChooserWindow::GameChooserWindow(std::vector<FoundGame> games,
                                     std::function<std::optional<QString>(QWidget*)> pick_folder,
                                     const std::optional<fs::path>& current, QWidget* parent)
    : QDialog(parent), games_(std::move(games)), pick_folder_(std::move(pick_folder)) {
  setObjectName(QStringLiteral("wnd_games"));
  setWindowTitle(QStringLiteral("TORQ - Choose a game"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/torq.png")));

  auto* heading = new QLabel(QStringLiteral("Which game do you want to mod?"), this);
  QFont big = heading->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.25);
  heading->setFont(big);
  auto* explain = new QLabel(games_.empty() ? QStringLiteral("No game was found on this computer.")
                                            : QStringLiteral("Found in your Steam libraries, wine prefixes and the "
                                                             "folders you chose before."),
                             this);
  explain->setWordWrap(true);
  explain->setForegroundRole(QPalette::PlaceholderText);

  // The model is made after games_ has been filled by the member initialiser, so its reference
  // points at this window's own vector.
  model_ = new GameListModel(games_, this);
  box_games_ = new QListView(this);
  box_games_->setObjectName(QStringLiteral("box_games"));
  box_games_->setModel(model_);
  box_games_->setItemDelegate(new GameDelegate(box_games_));
  box_games_->setSelectionMode(QAbstractItemView::SingleSelection);
  box_games_->setMouseTracking(true);
  box_games_->setUniformItemSizes(true);
  // Room for at least three rows at the list's font, and 640 pixels of width.
  box_games_->setMinimumSize(640, 3 * GameDelegate::row_height(box_games_->fontMetrics()) + 4);
  // With no games, the list and the Open button are hidden, leaving only the note, Browse… and
  // Quit.
  if (games_.empty()) box_games_->hide();

  label_note_ = new QLabel(this);
  label_note_->setObjectName(QStringLiteral("label_note"));
  label_note_->setWordWrap(true);
  label_note_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  btn_open_ = new QPushButton(QStringLiteral("Open"), this);
  btn_open_->setObjectName(QStringLiteral("btn_open"));
  btn_browse_ = new QPushButton(QStringLiteral("Browse\u2026"), this);
  btn_browse_->setObjectName(QStringLiteral("btn_browse"));
  // While a game is open, leaving the chooser keeps that game.
  btn_quit_ = new QPushButton(current ? QStringLiteral("Cancel") : QStringLiteral("Quit"), this);
  btn_quit_->setObjectName(QStringLiteral("btn_quit"));
  // Open is the default button, so Enter opens; Browse… and Quit are kept from becoming default
  // when they take focus.
  btn_open_->setDefault(true);
  btn_open_->setVisible(!games_.empty());
  btn_browse_->setAutoDefault(false);
  btn_quit_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btn_browse_);
  buttons->addStretch(1);
  buttons->addWidget(btn_quit_);
  buttons->addWidget(btn_open_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 16, 18, 16);
  layout->setSpacing(10);
  layout->addWidget(heading);
  layout->addWidget(explain);
  layout->addWidget(box_games_, 1);
  layout->addWidget(label_note_);
  layout->addLayout(buttons);

  connect(btn_open_, &QPushButton::clicked, this, &GameChooserWindow::btn_openClick);
  connect(btn_browse_, &QPushButton::clicked, this, &GameChooserWindow::btn_browseClick);
  connect(btn_quit_, &QPushButton::clicked, this, &QDialog::reject);
  // A double click takes the same path as Open.
  connect(box_games_, &QListView::doubleClicked, this, [this] { btn_openClick(); });
  // Open is enabled only while the list has a current row.
  connect(box_games_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { btn_open_->setEnabled(index.isValid()); });

  // The game now open (when switching), else the first, starts selected.
  int selected = 0;
  // Runs only when a game is open. With an error_code, fs::equivalent gives false for missing or
  // unreadable paths instead of throwing. If several entries match, the last one is both selected
  // and marked.
  for (std::size_t i = 0; current && i < games_.size(); ++i) {
    std::error_code ec;
    if (fs::equivalent(games_[i].folder, *current, ec)) {
      selected = static_cast<int>(i);
      model_->set_open_row(selected);
    }
  }
  // Setting the current row fires currentChanged, which enables Open.
  if (!games_.empty()) box_games_->setCurrentIndex(model_->index(selected));
  show_note(games_.empty() ? QStringLiteral("Choose the folder that holds gta3.exe, gta-vc.exe, gta_sa.exe or "
                                            "gta-sa.exe with Browse\u2026")
                           : QStringLiteral("Another game? Choose its folder with Browse\u2026"),
            false);
  // Sizes the window to its content before it is shown; after that, show_note only grows it.
  adjustSize();
}

void GameChooserWindow::btn_openClick() {
  const QModelIndex index = box_games_->currentIndex();
  // Nothing is current, for example when the list is empty, so the dialog stays open.
  if (!index.isValid()) return;
  chosen_ = games_[static_cast<std::size_t>(index.row())];
  accept();
}

void GameChooserWindow::btn_browseClick() {
  // Without a folder picker, Browse… does nothing.
  if (!pick_folder_) return;
  const std::optional<QString> folder = pick_folder_(this);
  // A cancelled dialog or an empty path leaves the window as it was, with no new note.
  if (!folder || folder->isEmpty()) return;
  const fs::path path = folder->toStdString();
  // The folder is checked for a game and tagged as chosen by hand. If it holds none, the note
  // names the folder in the problem colour and the dialog stays open.
  std::optional<FoundGame> game = game_in_folder(path, GameSource::given);
  if (!game) {
    show_note(QStringLiteral("There is no game in %1. Choose the folder that holds gta3.exe, gta-vc.exe, "
                             "gta_sa.exe or gta-sa.exe.")
                  .arg(*folder),
              true);
    return;
  }
  chosen_ = std::move(game);
  accept();
}

void GameChooserWindow::show_note(const QString& text, bool problem) {
  label_note_->setText(text);
  // Also stored as a dynamic property, so the note's state can be read back from the label.
  label_note_->setProperty("problem", problem);
  QPalette pal = label_note_->palette();
  // Problem notes use a fixed light red; hints use the window's placeholder colour.
  pal.setColor(QPalette::WindowText, problem ? QColor(255, 128, 104) : palette().color(QPalette::PlaceholderText));
  label_note_->setPalette(pal);
  // A longer note takes more lines: the window grows to show it whole.
  if (isVisible()) {
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    // The window only grows: a shorter note later keeps the extra height.
    if (needed > height()) resize(width(), needed);
  }
}

}  // namespace torq::app
