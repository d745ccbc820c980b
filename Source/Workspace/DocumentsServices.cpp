/*
 * Installs the node service behind drop boxes and annotation box drawing.
 */
#include "Source/Workspace/DocumentsServices.h"

#include "Source/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Workspace/DropBoxNodes.h"

void InstallDocumentsServices()
{
    InstallDropBoxNodeService();
    InstallAnnotationBoxDrawing();
}
