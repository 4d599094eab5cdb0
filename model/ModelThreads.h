#pragma once

class QThread;

namespace Velora {

class Controller;
class Model;

// The Model on a thread of its own: moved there, and the thread started. The thread runs only
// its event loop; every command runs on the Controller's task thread.
void startModelThread(Model* model, QThread* modelThread);

// The running system around the Model: startModelThread, then the Model attached to the
// Controller and the Controller's task thread started. None is owned; at shutdown the Controller
// goes first, then modelThread is asked to quit and waited for, then the Model.
void startModelThreads(Model* model, QThread* modelThread, Controller* controller);

} // namespace Velora
