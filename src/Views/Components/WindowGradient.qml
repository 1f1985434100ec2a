import QtQuick
import HALVORADESK

// "CommonWindowBackground": the window gradient from the top-left corner to
// the bottom-right corner of the area, whatever its proportions. Scene-graph
// geometry: nothing is painted again when the area resizes.
DiagonalGradient {
    startColor: Theme.commonWindowBackgroundStart
    endColor: Theme.commonWindowBackgroundEnd
}
