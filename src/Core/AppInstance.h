#pragma once
// The instance slot of this process (one of 64, held by an exclusive lock on
// a slot file), the instance options of the command line and the start of
// one more instance.

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace HDS::Client {

class AppInstance {
public:
    static constexpr int MaxSlots = 64;
    static constexpr int CascadeBase = 80;
    static constexpr int CascadeStep = 40;
    static constexpr int CascadeWrap = 12;

    // This process's slot, acquired at the first call.
    static int GetCurrentId();
    // The main window's start position; (0, 0) keeps the toolkit's placement.
    static std::pair<int, int> GetCurrentWindowPosition();
    // Starts another instance of this program, next to the main window.
    static void CreateNew(const QString& profile = QString());
    // UI thread. The main window registers where it is (nothing while it has
    // no window); an empty source forgets it. A new instance opens next to it.
    static void SetWindowPositionSource(std::function<std::optional<QPoint>()> source);

    // The value after the first argument equal to name, if any.
    static std::optional<QString> ParseArg(const QString& name);
    // The "--pos x,y" hint.
    static bool TryParsePosHint(int& x, int& y);
    static bool TryParsePosHint(const QString& value, int& x, int& y);
    // The checked, lower-cased "--profile" name; empty when none is given or
    // the given one is refused.
    static QString ProfileName();
    // A profile name names a folder under profiles/: one path component, not
    // "." or "..", and not only digits (that is a slot's folder). Returns the
    // lower-cased name, or nothing when it is refused.
    static std::optional<QString> CheckProfileName(const QString& name);

    // The position rule: the hint moved by one step, else the slot cascade.
    static std::pair<int, int> WindowPositionFor(std::optional<QPoint> hint, int slot);

    // Takes the lowest free slot in the folder: returns it and the open file
    // that carries the lock, or (0, -1) when every slot is busy. Any failure
    // to open or lock a slot file counts as busy.
    static std::pair<int, int> AcquireSlotIn(const QString& instancesDir);
};

} // namespace HDS::Client
