// The drag manager: in-process drags of controls, over any window of the
// program, without Qt's drag and drop (which is for data from other programs).
//
// TControl::BeginDrag arms a drag for the control; once the pointer has
// moved past the threshold (at once when immediate) the drag runs with a
// TDragControlObject of the control and holds the mouse capture. While it
// runs, the control under the pointer (a hit test over every top-level
// window) gets DoDragMsg with dmDragEnter, then dmDragMove on each move, and
// dmDragLeave when the pointer leaves it; the control's DragOver answers
// whether it accepts. Releasing the button over a control that accepted
// drops (dmDragDrop, which calls its DragDrop); anywhere else, Escape, or the
// capture lost (ReleaseCapture, another capture, the application
// deactivated) ends the drag without a target. The source gets DoEndDrag
// last, with the target or nullptr; a drag armed but never started ends the
// same way on the release. No drag image is shown.
//
//   LclInstallDragManager();                  // once, after the QApplication
//   Source->BeginDrag(false);                 // in a MouseDown handler
//
// Controls freed while a drag names them are forgotten: a freed target gets
// nothing more, a freed source ends the drag without DoEndDrag.
#pragma once

class TControl;

// The distance in pixels (either axis) a drag waits for when BeginDrag has
// no threshold (a negative one).
inline constexpr int LclDefaultDragThreshold = 5;

// Makes TControl's BeginDrag, EndDrag and Dragging run on this manager.
void LclInstallDragManager();
// The source of the drag armed or running now, or nullptr.
TControl* LclDragSource();
// Whether a drag runs (past its threshold).
bool LclDragRunning();
// Ends any drag without a target (as Escape does).
void LclCancelDrag();
