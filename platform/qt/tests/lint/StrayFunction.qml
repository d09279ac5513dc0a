import QtQuick

Item {
    function computeTotal(a, b) { return a + b }
}
