#pragma once
// The documents layer's own answers to what lower layers ask of it (the drop
// boxes' nodes, the annotation boxes' drawing, the files the open documents
// hold, which no writer may write over): the program installs them
// with the class library's services, the documents tests' main on its own.
void InstallDocumentsServices();
