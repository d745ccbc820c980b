/*
 * Runs the documents layer's three installers in one call, so that a caller cannot forget one.
 */
#include "Source/Documents/DocumentsServices.h"

#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/Workspace/DropBoxNodes.h"
#include "Source/Documents/Workspace/FilesInUse.h"

void InstallDocumentsServices()
{
    InstallDropBoxNodeService();
    InstallAnnotationBoxDrawing();
    InstallFilesInUse();
}
