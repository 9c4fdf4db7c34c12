package raro.boundary;

/** A module whose "initialize", static and instance, throws. */
public final class Throwing {
    private Throwing() {
    }

    public static void initialize() {
        throw new IllegalStateException("static initialize fails");
    }

    public void start() {
        throw new IllegalStateException("instance start fails");
    }
}
