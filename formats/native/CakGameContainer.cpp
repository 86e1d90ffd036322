#include "formats/native/CakGameContainer.h"

void TCakGameContainer::Process(OperationType op)
{
    TCakArchiver::Process(op);
    switch (op) {
    case _OpList:
        listContents();
        break;
    case _OpExtract:
        extractSelected();
        break;
    default:
        break; // _OpTest is accepted but has nothing to do; other codes never get here
    }
}

bool TCakGameContainer::CanDo(OperationType op)
{
    return op <= _OpTest && IsAvailable();
}

bool TCakGameContainer::IsAvailable()
{
    return true;
}

void TCakGameContainer::SetStop(bool) {}
