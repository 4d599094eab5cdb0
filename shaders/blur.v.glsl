#version 400 core

// One axis of the separable blur that softens the picture for the smaller film gauges.
in vec4 inVertexPos;
in vec2 inTextCoordinate;

uniform mat4 uniMatrix;

out vec2 varTextCoordinate;

void main()
{
    gl_Position = uniMatrix * vec4(inVertexPos.xy, 0.0, 1.0);
    varTextCoordinate = inTextCoordinate.xy;
}
