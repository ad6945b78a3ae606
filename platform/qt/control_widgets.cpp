/*
 * Turns the controls of a dialog template into Qt widgets. The class name and style bits choose
 * the widget; createControlWidget then places it, tags it with its handle and class, and fills in
 * its state. Placing and showing state are also separate calls, so an existing widget can be moved
 * to another scale or refreshed without being rebuilt. No kind is stored: showControlState
 * recognises the widget by its Qt type.
 */
#include "platform/qt/control_widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "platform/qt/widget_properties.h"

namespace qtui {

namespace {

constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t BS_TYPEMASK = 0x0000000F;
constexpr std::uint32_t BS_PUSHBUTTON = 0x0;
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr std::uint32_t BS_GROUPBOX = 0x7;
constexpr std::uint32_t SS_TYPEMASK = 0x0000001F;
constexpr std::uint32_t SS_CENTER = 0x1;
constexpr std::uint32_t SS_RIGHT = 0x2;

enum class Kind { Static, PushButton, GroupBox, ProgressBar, Blank };

// Folds only A-Z, so the result does not depend on a locale. The four-iterator std::equal also
// compares lengths: "BUTTON" matches "button", "buttons" does not.
bool named(std::u16string_view className, std::u16string_view name) {
  return std::equal(className.begin(), className.end(), name.begin(), name.end(), [](char16_t a, char16_t b) {
    const auto lower = [](char16_t c) {
      return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    return lower(a) == lower(b);
  });
}

Kind kindOf(std::u16string_view className, std::uint32_t style) {
  if (named(className, u"static")) return Kind::Static;
  if (named(className, u"msctls_progress32")) return Kind::ProgressBar;
  if (named(className, u"button")) {
    // The low four bits are one number, not separate flags, so they are masked and compared whole:
    // 0x50010001 gives 1, a default push button.
    const std::uint32_t type = style & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) return Kind::PushButton;
    if (type == BS_GROUPBOX) return Kind::GroupBox;
  }
  // SIPPREF, and classes or styles this dialog does not use: a widget that only holds the place.
  return Kind::Blank;
}

Qt::Alignment staticAlignment(std::uint32_t style) {
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      return Qt::AlignHCenter | Qt::AlignTop;
    case SS_RIGHT:
      return Qt::AlignRight | Qt::AlignTop;
    default:
      return Qt::AlignLeft | Qt::AlignTop;
  }
}

QWidget* createWidget(const host::Control& control, QWidget* client, const std::function<void()>& onClick) {
  const std::uint32_t style = control.item->style;
  switch (kindOf(control.className, control.item->style)) {
    case Kind::Static: {
      auto* label = new QLabel(client);
      // Left to itself QLabel guesses the format, and text that looks like markup would be
      // rendered as such.
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(staticAlignment(style));
      return label;
    }
    case Kind::PushButton: {
      auto* button = new QPushButton(client);
      // With autoDefault on, a focused button could take over as default from the one whose style
      // asks for it.
      button->setAutoDefault(false);
      button->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      // The connection keeps its own copy of onClick and ends with the button. An empty function
      // would throw when clicked.
      QObject::connect(button, &QPushButton::clicked, button, onClick);
      return button;
    }
    case Kind::GroupBox:
      return new QGroupBox(client);
    case Kind::ProgressBar: {
      auto* bar = new QProgressBar(client);
      bar->setTextVisible(false);
      return bar;
    }
    case Kind::Blank:
      break;
  }
  return new QWidget(client);
}

}  // namespace

// Uses the same kindOf as createWidget, but needs only the template item, so it can be asked
// before there is a widget.
bool isPushButton(const host::DialogItem& item) {
  return kindOf(item.className, item.style) == Kind::PushButton;
}

QWidget* createControlWidget(const host::Control& control, BaseUnits units, QWidget* client,
                             const std::function<void()>& onClick) {
  // Owned by the client area, as every child widget is by its parent.
  QWidget* widget = createWidget(control, client, onClick);
  // The item pointer must not be null; createWidget has already read the style through it.
  const host::DialogItem& item = *control.item;
  placeControlWidget(widget, control, units, {});
  // Stored as an integer, so a reader has to fetch it as quintptr.
  widget->setProperty(kControlHandleProperty, QVariant::fromValue(reinterpret_cast<quintptr>(control.hwnd)));
  widget->setProperty(kControlClassProperty, QString::fromStdU16String(control.className));
  // The dialog manager puts each new control below the ones before it: the first is on top.
  widget->lower();
  // Visibility is taken from the style here; showControlState does not touch it.
  widget->setVisible((item.style & WS_VISIBLE) != 0);
  showControlState(widget, control);
  return widget;
}

// At scale 1 with a horizontal unit of 6, x = 7 gives 42 / 4 = 10.5, rounded to 11, and a width of
// 50 gives 75.
void placeControlWidget(QWidget* widget, const host::Control& control, BaseUnits units, Scale scale) {
  const host::DialogItem& item = *control.item;
  const PixelRect rect = toPixels(item.x, item.y, item.cx, item.cy, units, scale);
  widget->setGeometry(rect.left, rect.top, rect.width(), rect.height());
}

void showControlState(QWidget* widget, const host::Control& control) {
  const QString text = QString::fromStdU16String(control.text);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
  } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    // An empty range would make Qt animate a busy bar; the device draws an empty one.
    if (control.rangeHigh > control.rangeLow) {
      // The range goes first because QProgressBar ignores a value outside its current range: 150
      // would be lost on the default 0 to 100.
      bar->setRange(control.rangeLow, control.rangeHigh);
      bar->setValue(control.position);
    } else {
      bar->setRange(0, 1);
      bar->setValue(0);
    }
  }
  widget->setEnabled(control.enabled);
}

}  // namespace qtui
