import Vorla.DesignKit

// The glass disc under a header button: the control glass in a shape whose corner radius is
// half its smaller side (a circle when square, a capsule when wider), recomputed on every
// resize. It takes no input at all: clicks, hovers and drags reach the button drawn over it.
ControlGlassSurface {
    id: root
    objectName: "macControlGlass"
    radius: FlowChrome.controlGlassRadius(root.width, root.height)
    enabled: false
}
