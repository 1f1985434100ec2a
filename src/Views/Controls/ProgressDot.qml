import QtQuick
import HALVORADESK

// One of the five dots of ThinProgressBar's indeterminate run. At the time
// of the cycle it is where its place in the row, the row's drift across the
// bar, its own run in and out (linear) and its moves between the bar's
// thirds (eased) put it; it shows for 3 s, starting 167 ms after the dot
// before it.
Rectangle {
    id: dot

    required property int order
    required property real time
    required property real span

    readonly property int cycle: 3917
    readonly property real since: dot.time - dot.order * 167

    // The cubic Bezier ease from (0, 0) to (1, 1) through (0.4, 0) and
    // (0.6, 1): its x solved for the parameter by bisection.
    function ease(x) {
        if (x <= 0)
            return 0;
        if (x >= 1)
            return 1;
        let lo = 0, hi = 1, t = x;
        for (let i = 0; i < 20; ++i) {
            t = (lo + hi) / 2;
            const u = 1 - t;
            const bx = 3 * u * u * t * 0.4 + 3 * u * t * t * 0.6 + t * t * t;
            if (bx < x)
                lo = t;
            else
                hi = t;
        }
        const v = 1 - t;
        return 3 * v * t * t + t * t * t;
    }

    function place() {
        const s = dot.since;
        const drift = -34 + 0.435222 * dot.span * dot.time / dot.cycle;
        const run = s <= 500 ? -50 + 50 * s / 500 : s <= 2000 ? 0 : 100 * (s - 2000) / 1000;
        const third = dot.span / 3;
        const move = s <= 1000 ? third * dot.ease(s / 1000)
                   : s <= 2000 ? third : third + third * dot.ease((s - 2000) / 1000);
        return drift + run + move + (4 - dot.order) * 8;
    }

    visible: dot.since >= 0 && dot.since <= 3000
    x: dot.place()
    width: 4
    height: 4
    radius: 2
    antialiasing: true
    color: Theme.accentColor
}
